#pragma once
// The grey and invert filters: one pixel at a time, whole numbers, run in the long-operation frame.
#include "image/operation.h"
#include "image/picture.h"

namespace qav {

// R = G = B = (R + G + B) / 3.
inline Colour grayEqualWeights(Colour c) {
    int v = (redOf(c) + greenOf(c) + blueOf(c)) / 3;
    return Colour(v * 0x010101);
}

// R = G = B = (30 R + 59 G + 11 B) / 100; the weights add up to 100, so v stays within 0..255.
inline Colour grayWeighted(Colour c) {
    int v = (30 * redOf(c) + 59 * greenOf(c) + 11 * blueOf(c)) / 100;
    return Colour(v * 0x010101);
}

// Each channel c becomes 255 - c.
inline Colour invertColour(Colour c) { return c ^ 0xFFFFFF; }

enum class Filter { Gray1r1g1b, Gray30r59g11b, Invert };

const char* filterCompletionText(Filter filter);  // "Gray1r1g1b Complete!" ...

// The filter command after its region is chosen: undo copy, rows with progress and Stop, status text.
void runFilter(OperationHost& host, const OperationRegion& region, Filter filter);

}  // namespace qav
