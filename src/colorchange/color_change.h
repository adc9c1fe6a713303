#pragma once
// The colour change: sixteen rows of "source -> target" colour texts, applied to every pixel of a
// region; the first enabled row whose source equals the pixel's colour gives its new colour, and an
// enabled row 16 ("OTHER") takes every pixel no earlier row caught.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "image/operation.h"
#include "image/picture.h"

namespace qav {

constexpr int kColorChangeRows = 16;
constexpr int kOtherRow = 15;  // index of row 16 ("OTHER"), which has no source
inline const std::string kColorChangeCompleteText = "ColorChange Complete!";

// One row as the window's controls hold it: texts exactly as typed.
struct ColorChangeRowText {
    std::string source;  // unused in row 16
    std::string target;
    bool enabled = true;
    bool operator==(const ColorChangeRowText&) const = default;
};

struct ColorChangeTable {
    std::string title;
    std::array<ColorChangeRowText, kColorChangeRows> rows;
    bool operator==(const ColorChangeTable&) const = default;
};

// Reads a hexadecimal number from the start of a colour text, the way scanf's "%x" does: leading
// blanks, an optional sign, an optional 0x or 0X, then hex digits of either case; anything after the
// digits is ignored. The digits are taken as they stand (0x00BBGGRR, so "0000FF" is red). A minus
// sign negates in 32 bits, so "-1" is FFFFFFFF. No digits, or a value that needs more than 32 bits,
// gives nothing.
std::optional<std::uint32_t> parseColourText(std::string_view text);

// Upper-case hex, at least six digits, in the value's own order (blue first), as the Spuit shows a
// pixel: red is "0000FF", the -1 of "no pixel" is "FFFFFFFF".
std::string colourText(Colour colour);

// Why the colour change skips a row for this text, or an empty text when the row can use it. A source
// must give a colour of at most 24 bits (no pixel has more); a target must give a number.
std::string skippedRowReason(std::string_view text, bool isSource);

constexpr int kMaxTolerance = 255;

// Pixels per table row: index k (1..16) counts the pixels that row k takes, index 0 those that no
// row takes (they keep their colour).
using RowCounts = std::array<std::uint64_t, kColorChangeRows + 1>;

// The pixel rule of one run, built from the table once before the run starts. Rows whose source or
// target text gives no number act as disabled. A target beyond 24 bits paints its low 24 bits.
// A pixel matches a source when each of its red, green and blue values differs from the source's by
// at most the tolerance (0: the exact colour). The change, its preview, the counts per row and the
// batch program all go through this one rule.
class ColorChangeRule {
public:
    explicit ColorChangeRule(const ColorChangeTable& table, int tolerance = 0);

    int tolerance() const { return tolerance_; }

    // The table row (1..16) that takes colour c, or 0 when none does.
    int rowOf(Colour c) const {
        const unsigned i = sourceOf(std::uint32_t(c));
        return i ? int(tableRows_[i - 1]) : hasOther_ ? kColorChangeRows : 0;
    }

    // c is a colour read inside the picture (24 bits); the frame never passes kOutside.
    Colour operator()(Colour c) const {
        const unsigned i = sourceOf(std::uint32_t(c));
        return i ? targets_[i - 1] : hasOther_ ? other_ : c;
    }

    // The same rule over the pixels x0 .. x1-1 of a 24-bit row (B, G, R bytes). Where the processor
    // has AVX2, eight pixels at a time.
    void applyToBit24Row(std::uint8_t* row, int x0, int x1) const;
    // The same over n screen pixels 0xFFRRGGBB (a preview of the change).
    void applyToScreenPixels(std::uint32_t* pixels, std::size_t n) const;
    // Adds to counts which row takes each pixel x0 .. x1-1 of a 24-bit row, with the same code.
    void countBit24Row(const std::uint8_t* row, int x0, int x1, RowCounts& counts) const;

    // The targets become the colours a picture of this one's format stores for them, so that the
    // rule gives what a change of that picture writes and reads back.
    void storeTargetsAs(const Picture& picture);

    // No row is applied: no enabled row 1-15 with both texts usable, and no enabled row 16 with a target.
    bool changesNothing() const { return count_ == 0 && !hasOther_; }

private:
    friend struct RuleKernels;

    // 1 + the index of the source that takes colour, or 0 when none does.
    unsigned sourceOf(std::uint32_t colour) const {
        if (tolerance_ == 0) return exactSourceOf(colour);
        for (int i = 0; i < count_; ++i)
            if (withinTolerance(std::size_t(i), colour)) return unsigned(i + 1);
        return 0;
    }
    // Each channel lies in the source's range [low, low + width] (a channel below low wraps to a
    // value above width, since no range reaches past 255).
    bool withinTolerance(std::size_t i, std::uint32_t colour) const {
        const std::uint32_t low = lows_[i], width = widths_[i];
        for (unsigned shift = 0; shift < 24; shift += 8)
            if (std::uint8_t((colour >> shift) - (low >> shift)) > ((width >> shift) & 0xFF)) return false;
        return true;
    }
    // The exact match: a small table indexed by a hash of the colour names the sources that hash
    // there; it stays in the fastest cache. Most pixels find an empty slot; the others compare with
    // the few sources of their slot (one, unless the table's own sources collide), so no picture,
    // not even one whose every pixel reaches a busy slot, costs more than a compare or two a pixel.
    unsigned exactSourceOf(std::uint32_t colour) const {
        for (unsigned i = slotFirst_[slotOf(colour)]; i != 0; i = next_[i - 1])
            if (sources_[i - 1] == colour) return i;
        return 0;
    }
    void setTargetBytes();

    static constexpr unsigned kSlots = 4096;
    static unsigned slotOf(std::uint32_t colour) { return (colour ^ (colour >> 12)) % kSlots; }

    // Enabled rows 1-15 in row order, each source once (the first row of a source wins anyway) and
    // none beyond 24 bits (no pixel has them).
    std::array<std::uint32_t, kOtherRow> sources_{};
    std::array<Colour, kOtherRow> targets_{};
    std::array<std::uint8_t, kOtherRow> tableRows_{};  // the row (1..15) of each source
    int count_ = 0;
    int tolerance_ = 0;
    // Per source, the lowest value each channel matches and how far above it the match goes, as a
    // colour value (red in the low byte).
    std::array<std::uint32_t, kOtherRow> lows_{}, widths_{};
    // Per slot, 1 + the index of its first source (0: none); next_ links the sources of one slot.
    std::array<std::uint8_t, kSlots> slotFirst_{};
    std::array<std::uint8_t, kOtherRow> next_{};
    bool hasOther_ = false;
    Colour other_ = 0;
    // The targets as a 24-bit row stores them (B, G, R).
    std::array<std::array<std::uint8_t, 3>, kOtherRow> targetBytes_{};
    std::array<std::uint8_t, 3> otherBytes_{};

    // The same table for eight pixels at a time, held in registers: a multiplier that sends each
    // source to its own entry of sixteen, (colour * multiplier) >> 28, and by entry the source (no
    // colour where none) and its target. Without such a multiplier, eight pixels of which one
    // passes the byte filter go through the pixel loop.
    bool hasWideHash_ = false;
    std::uint32_t wideMultiplier_ = 1;
    alignas(32) std::array<std::uint32_t, 16> wideSources_{};
    alignas(32) std::array<std::uint32_t, 16> wideTargets_{};
    alignas(32) std::array<std::uint32_t, 16> wideIndexes_{};  // 1 + the source's index, 0: none
    // Which values the sources' bytes take, per byte of a pixel (B, G, R as a row stores them),
    // folded so that sixteen bytes hold them: value v sets bit (v >> 4) & 7 of entry v & 15. A pixel
    // with a byte outside is no source, which thirty-two pixels at a time test at once.
    alignas(16) std::array<std::array<std::uint8_t, 16>, 3> byteFilter_{};
    void findWideHash();
    void applyPixels(std::uint8_t* p, const std::uint8_t* end) const;
    void changeScreenOneByOne(std::uint32_t* pixels, std::size_t n) const;
    void countOneByOne(const std::uint8_t* p, const std::uint8_t* end, RowCounts& counts) const;
    void applyEightAtATime(std::uint8_t* p, const std::uint8_t* end) const;
};

// The colour change command after the region is chosen: reads the table, then runs the frame.
void runColorChange(OperationHost& host, const OperationRegion& region, const ColorChangeTable& table,
                    int tolerance = 0);
// The same with a rule built before, for many pictures changed by one table.
void runColorChange(OperationHost& host, const OperationRegion& region, const ColorChangeRule& rule);

}  // namespace qav
