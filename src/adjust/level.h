#pragma once
// The level adjustment: one transfer function for each channel value, set in LEVEL mode (stretch the
// inputs L..U over 0..255) or bright / contrast mode; its curve, the 150 x 150 preview and the
// brightness histogram of the level window. Whole numbers only: every division truncates toward zero.
#include <array>
#include <cstdint>
#include <span>

#include "image/operation.h"
#include "image/picture.h"

namespace qav {

struct LevelSettings {
    bool levelMode = true;  // false: bright / contrast
    int lower = 0;          // L, 0..255
    int upper = 255;        // U, 0..255
    int brightness = 0;     // b, -10..10
    int contrast = 0;       // k, -10..10
};

// d: 1 when U = L, else 25600 / (U - L) (negative when U < L).
int LevelFactor(int lower, int upper);
// K = round(100 * 1.26^k) for k = -10..10; k beyond that range counts as its nearest end.
int ContrastFactor(int contrast);

// The numerator of the transfer before its division is a straight line in the channel value c:
// (c - L) d, or (c - 128 - 20 b) K + 12800.
struct LevelLine {
    std::int64_t slope = 0, offset = 0;
};
LevelLine levelLine(const LevelSettings& settings);
std::int64_t levelNumerator(const LevelSettings& settings, int value);
// The new value of one channel: the numerator / 100, clamped to 0..255.
int LevelTransfer(const LevelSettings& settings, int value);

// The transfer for whole colours, each channel by itself; built once per run or redraw.
class LevelRule {
public:
    explicit LevelRule(const LevelSettings& settings);
    Colour operator()(Colour c) const {
        return rgb(bytes_[std::size_t(redOf(c))], bytes_[std::size_t(greenOf(c))], bytes_[std::size_t(blueOf(c))]);
    }
    int channel(int value) const { return bytes_[std::size_t(value)]; }
    // Every channel byte of pixels x0 .. x1-1 of a 24-bit row.
    void applyToBit24Row(std::uint8_t* row, int x0, int x1) const;

private:
    std::array<std::uint8_t, 256> bytes_{};  // the transfer of each channel value
    bool computed_ = false;  // the line stays within 32 bits, so rows are computed rather than looked up
    std::int32_t slope_ = 0, offset_ = 0;
};

inline const std::string kLevelCompleteText = "Level Change Complete!";

// The level command after the region and the settings are read: progress and the hidden picture are
// set up first, the undo copy follows, then the rows.
void runLevel(OperationHost& host, const OperationRegion& region, const LevelSettings& settings);

// The curve area is 256 x 100; inputs 0..254 each give one dot, at the row of this result
// (99 for output 0, 0 for the top): the numerator / 256, clamped to 0..99.
constexpr int kCurveWidth = 256, kCurveHeight = 100, kCurvePoints = 255;
std::array<int, kCurvePoints> levelCurveRows(const LevelSettings& settings);

// The preview: picture pixels from (ox, oy) on, transferred, in a 150 x 150 square (row by row).
// Positions outside the picture read as white before the transfer.
constexpr int kPreviewSize = 150;
void levelPreview(const Picture& picture, int ox, int oy, const LevelRule& rule,
                  std::span<Colour, std::size_t(kPreviewSize) * kPreviewSize> out);
// The largest preview offsets: picture size - 150, but never below 0.
int previewOffsetMax(int pictureSize);

// How many pixels of the whole picture have each brightness (R + G + B) / 3.
using Histogram = std::array<std::uint64_t, 256>;
Histogram histogramCounts(const Picture& picture);
// The histogram area is 256 x 150: bin i is a line in column i from this row down to row 149.
// The fullest bin starts at row 0; an empty bin (or an empty picture) gives 150, which draws nothing.
constexpr int kHistogramHeight = 150;
int histogramLineTop(std::uint64_t count, std::uint64_t largest);

}  // namespace qav
