#pragma once
// The colour change: sixteen rows of "source -> target" colour texts, applied to every pixel of a
// region; the first enabled row whose source equals the pixel's colour gives its new colour, and an
// enabled row 16 ("OTHER") takes every pixel no earlier row caught.
#include <array>
#include <cstdint>
#include <optional>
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

// Why the colour change skips a row for this text, or an empty text when the row can use it. A source
// must give a colour of at most 24 bits (no pixel has more); a target must give a number.
std::string skippedRowReason(std::string_view text, bool isSource);

// The pixel rule of one run, built from the table once before the run starts. Rows whose source or
// target text gives no number act as disabled. A target beyond 24 bits paints its low 24 bits.
class ColorChangeRule {
public:
    explicit ColorChangeRule(const ColorChangeTable& table);

    // c is a colour read inside the picture (24 bits); the frame never passes kOutside.
    Colour operator()(Colour c) const {
        // Most pixels match no row: one bit of a small filter, which stays in the fastest cache,
        // tells so without looking at the rows.
        std::uint32_t colour = std::uint32_t(c);
        unsigned slot = filterSlot(colour);
        if (filter_[slot / 64] >> (slot % 64) & 1)
            for (int i = 0; i < count_; ++i)
                if (sources_[std::size_t(i)] == colour) return targets_[std::size_t(i)];
        return hasOther_ ? other_ : c;
    }

private:
    static constexpr unsigned kFilterBits = 4096;
    static unsigned filterSlot(std::uint32_t colour) { return (colour ^ (colour >> 12)) % kFilterBits; }

    // Enabled rows 1-15 in row order, each source once (the first row of a source wins anyway) and
    // none beyond 24 bits (no pixel has them).
    std::array<std::uint32_t, kOtherRow> sources_{};
    std::array<Colour, kOtherRow> targets_{};
    int count_ = 0;
    std::array<std::uint64_t, kFilterBits / 64> filter_{};  // the filterSlot bits of the sources
    bool hasOther_ = false;
    Colour other_ = 0;
};

// The colour change command after the region is chosen: reads the table, then runs the frame.
void runColorChange(OperationHost& host, const OperationRegion& region, const ColorChangeTable& table);

}  // namespace qav
