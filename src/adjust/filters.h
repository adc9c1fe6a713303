#pragma once
// The grey and invert filters: one pixel at a time, whole numbers, run in the long-operation frame.
#include "image/operation.h"
#include "image/picture.h"

namespace qav {

// R = G = B = (R + G + B) / 3.
inline int grayEqualWeights(int r, int g, int b) { return (r + g + b) / 3; }
inline Colour grayEqualWeights(Colour c) {
    return Colour(grayEqualWeights(redOf(c), greenOf(c), blueOf(c)) * 0x010101);
}

// R = G = B = (30 R + 59 G + 11 B) / 100; the weights add up to 100, so v stays within 0..255.
inline int grayWeighted(int r, int g, int b) { return (30 * r + 59 * g + 11 * b) / 100; }
inline Colour grayWeighted(Colour c) { return Colour(grayWeighted(redOf(c), greenOf(c), blueOf(c)) * 0x010101); }

// Each channel c becomes 255 - c.
inline Colour invertColour(Colour c) { return c ^ 0xFFFFFF; }

// The same filters over the bytes first .. last-1 of a 24-bit row (B, G, R per pixel).
void grayEqualWeightsRow(std::uint8_t* first, std::uint8_t* last);
void grayWeightedRow(std::uint8_t* first, std::uint8_t* last);
void invertRow(std::uint8_t* first, std::uint8_t* last);

// A filter for whole colours and, without building a colour, for 24-bit rows.
template <Colour (*Pixel)(Colour), void (*Row)(std::uint8_t*, std::uint8_t*)>
struct FilterRule {
    Colour operator()(Colour c) const { return Pixel(c); }
    void applyToBit24Row(std::uint8_t* row, int x0, int x1) const {
        Row(row + std::size_t(x0) * 3, row + std::size_t(x1) * 3);
    }
};

enum class Filter { Gray1r1g1b, Gray30r59g11b, Invert };

const char* filterCompletionText(Filter filter);  // "Gray1r1g1b Complete!" ...

// The filter command after its region is chosen: undo copy, rows with progress and Stop, status text.
void runFilter(OperationHost& host, const OperationRegion& region, Filter filter);

}  // namespace qav
