/*
 * Computes the level transfer as a straight line in the channel value, divided by 100 and clamped,
 * and uses it in three ways. LevelRule tabulates it for all 256 inputs and keeps the 32-bit line
 * for computed rows. levelCurveRows samples the same line for the curve area, and levelPreview
 * applies a rule to a window of the picture. histogramCounts and histogramLineTop supply the
 * brightness histogram bars.
 */
#include "adjust/level.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "adjust/widened_loop.h"

namespace qav {

// Example: L = 50 and U = 100 give 25600 / 50 = 512, so c = 100 maps to (100 - 50) 512 / 100 =
// 256, which is clamped to 255. The U = L case avoids dividing by zero.
int LevelFactor(int lower, int upper) { return upper == lower ? 1 : 25600 / (upper - lower); }

int ContrastFactor(int contrast) {
    static constexpr std::array<int, 21> ContrastFactors = {10,  12,  16,  20,  25,  31,  40,  50,  63,  79,  100,
                                                            126, 159, 200, 252, 318, 400, 504, 635, 800, 1009};
    // The index is k + 10, so k = 0 picks 100, which is a slope of exactly 1 once the numerator is
    // divided by 100.
    return ContrastFactors[std::size_t(std::clamp(contrast, -10, 10) + 10)];
}

LevelLine levelLine(const LevelSettings& s) {
    if (s.levelMode) {
        const std::int64_t d = LevelFactor(s.lower, s.upper);
        return {d, -std::int64_t(s.lower) * d};
    }
    const std::int64_t k = ContrastFactor(s.contrast);
    // This is (c - 128 - 20 b) K + 12800 expanded. At k = 0 and b = 0 the offset is -12800 + 12800
    // = 0 and the slope is 100, so every c maps to 100 c / 100 = c.
    return {k, (-128 - 20 * std::int64_t(s.brightness)) * k + 12800};
}

std::int64_t levelNumerator(const LevelSettings& settings, int value) {
    const LevelLine line = levelLine(settings);
    return line.slope * value + line.offset;
}

int LevelTransfer(const LevelSettings& settings, int value) {
    // The division comes before the clamp and truncates toward zero, so every numerator from -99
    // to 99 gives 0.
    return int(std::clamp<std::int64_t>(levelNumerator(settings, value) / 100, 0, 255));
}

LevelRule::LevelRule(const LevelSettings& settings) {
    for (int v = 0; v < 256; ++v) bytes_[std::size_t(v)] = std::uint8_t(LevelTransfer(settings, v));
    const LevelLine line = levelLine(settings);
    // The slope times 255 and the offset are each kept below half of INT32_MAX, so their sum in
    // levelRow's 32-bit arithmetic cannot overflow. Any line beyond that falls back to the table.
    const std::int64_t limit = INT32_MAX / 2;
    computed_ = std::abs(line.slope) * 255 < limit && std::abs(line.offset) < limit;
    if (computed_) {
        slope_ = std::int32_t(line.slope);
        offset_ = std::int32_t(line.offset);
    }
}

namespace {
// The transfer computed for each byte, which the compiler can widen; it divides as the table does.
QAV_WIDENED_LOOP void levelRow(std::uint8_t* p, std::uint8_t* last, std::int32_t slope, std::int32_t offset) {
    // The byte is promoted to int, and the division truncates toward zero just as the 64-bit path
    // in LevelTransfer does, so each result equals the matching bytes_ entry.
    for (; p != last; ++p) *p = std::uint8_t(std::clamp((slope * *p + offset) / 100, 0, 255));
}
}  // namespace

void LevelRule::applyToBit24Row(std::uint8_t* row, int x0, int x1) const {
    std::uint8_t *first = row + std::size_t(x0) * 3, *last = row + std::size_t(x1) * 3;
    if (computed_) return levelRow(first, last, slope_, offset_);
    for (std::uint8_t* p = first; p != last; ++p) *p = bytes_[*p];
}

void runLevel(OperationHost& host, const OperationRegion& region, const LevelSettings& settings) {
    runLongOperation(host, region, kLevelCompleteText, LevelRule(settings), UndoPoint::AfterSetup);
}

std::array<int, kCurvePoints> levelCurveRows(const LevelSettings& settings) {
    std::array<int, kCurvePoints> rows{};
    for (int i = 0; i < kCurvePoints; ++i) {
        // Dividing by 256 instead of 100 fits outputs 0..25500 onto 0..99. For example, neutral
        // settings give input 128 the value 12800 / 256 = 50, which is drawn at row 99 - 50 = 49.
        auto level = std::clamp<std::int64_t>(levelNumerator(settings, i) / 256, 0, kCurveHeight - 1);
        rows[std::size_t(i)] = kCurveHeight - 1 - int(level);
    }
    return rows;
}

void levelPreview(const Picture& picture, int ox, int oy, const LevelRule& rule,
                  std::span<Colour, std::size_t(kPreviewSize) * kPreviewSize> out) {
    const Colour white = rgb(255, 255, 255);
    for (int y = 0; y < kPreviewSize; ++y)
        for (int x = 0; x < kPreviewSize; ++x) {
            Colour c = picture.read(x + ox, y + oy);
            out[std::size_t(y) * kPreviewSize + std::size_t(x)] = rule(c == kOutside ? white : c);
        }
}

int previewOffsetMax(int pictureSize) { return std::max(pictureSize - kPreviewSize, 0); }

Histogram histogramCounts(const Picture& picture) {
    // Counted by R + G + B first and divided by three once per sum at the end; four sets of counters,
    // so that runs of equal brightness do not wait on one counter. The narrow counters are carried
    // into the wide ones before they could hold 2^32: a row has fewer than 2^31 pixels.
    std::array<std::array<std::uint64_t, 766>, 4> sums{};
    // These are the counts for the current stretch of rows; the 766 bins hold the sums 0..765.
    std::array<std::array<std::uint32_t, 766>, 4> row{};
    const int width = picture.width();
    std::uint64_t pending = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* p = picture.row(y);
        if (picture.format() == PixelFormat::Bit24) {
            int x = 0;
            for (; x + 4 <= width; x += 4, p += 12) {
                ++row[0][std::size_t(p[0] + p[1] + p[2])];
                ++row[1][std::size_t(p[3] + p[4] + p[5])];
                ++row[2][std::size_t(p[6] + p[7] + p[8])];
                ++row[3][std::size_t(p[9] + p[10] + p[11])];
            }
            for (; x < width; ++x, p += 3) ++row[0][std::size_t(p[0] + p[1] + p[2])];
        } else {
            withRowAccess(picture, [&](auto access) {
                for (int x = 0; x < width; ++x) {
                    Colour c = access.read(p, x);
                    // x & 3 spreads the pixels of other formats over the four counter sets as
                    // well.
                    ++row[std::size_t(x) & 3][std::size_t(redOf(c) + greenOf(c) + blueOf(c))];
                }
            });
        }
        pending += std::uint64_t(width);
        // Before a row is added, pending is below 2^31, and one row adds fewer than 2^31 pixels.
        // So no narrow counter can pass 2^32 - 1 before this flush, which also runs at the last
        // row.
        if (pending >= (std::uint64_t(1) << 31) || y == picture.height() - 1) {
            pending = 0;
            for (std::size_t k = 0; k < 4; ++k)
                for (std::size_t s = 0; s < 766; ++s) {
                    sums[k][s] += row[k][s];
                    row[k][s] = 0;
                }
        }
    }
    Histogram counts{};
    // s / 3 truncates, so the sums 3v, 3v + 1 and 3v + 2 all fall in bin v, and the sum 765 falls
    // in bin 255.
    for (std::size_t s = 0; s < 766; ++s) counts[s / 3] += sums[0][s] + sums[1][s] + sums[2][s] + sums[3][s];
    return counts;
}

int histogramLineTop(std::uint64_t count, std::uint64_t largest) {
    // An empty picture has largest 0, which would otherwise be a division by zero.
    if (largest == 0 || count == 0) return kHistogramHeight;
    // count <= largest, so the product fits: a picture has fewer than 2^57 pixels.
    return kHistogramHeight - int(count * kHistogramHeight / largest);
}

}  // namespace qav
