/*
 * Carries out the grey and invert filters. The row functions change the bytes of a 24-bit row in
 * place, and runFilter picks the FilterRule whose pixel and row functions runLongOperation applies
 * to the region, passing along the filter's completion text.
 */
#include "adjust/filters.h"

#include "adjust/widened_loop.h"

namespace qav {

namespace {
// Grey takes red, green and blue, but a 24-bit row stores B, G, R, so red is p[2] and blue p[0].
// The one result is written back into all three bytes.
template <int (*Grey)(int, int, int)>
inline void greyRow(std::uint8_t* p, std::uint8_t* last) {
    for (; p != last; p += 3) p[0] = p[1] = p[2] = std::uint8_t(Grey(p[2], p[1], p[0]));
}
}  // namespace

QAV_WIDENED_LOOP void grayEqualWeightsRow(std::uint8_t* first, std::uint8_t* last) {
    greyRow<grayEqualWeights>(first, last);
}
QAV_WIDENED_LOOP void grayWeightedRow(std::uint8_t* first, std::uint8_t* last) { greyRow<grayWeighted>(first, last); }
// Complementing every byte, with no regard to pixel bounds, gives 255 - c for each channel, as
// invertColour does for a whole colour.
QAV_WIDENED_LOOP void invertRow(std::uint8_t* first, std::uint8_t* last) {
    for (std::uint8_t* p = first; p != last; ++p) *p = std::uint8_t(~*p);
}

const char* filterCompletionText(Filter filter) {
    switch (filter) {
        case Filter::Gray1r1g1b: return "Gray1r1g1b Complete!";
        case Filter::Gray30r59g11b: return "Gray30r59g11b Complete!";
        case Filter::Invert: return "Invert Complete!";
    }
    // An enum value outside the three cases gives an empty text.
    return "";
}

void runFilter(OperationHost& host, const OperationRegion& region, Filter filter) {
    const std::string text = filterCompletionText(filter);
    switch (filter) {
        case Filter::Gray1r1g1b:
            return runLongOperation(host, region, text, FilterRule<grayEqualWeights, grayEqualWeightsRow>());
        case Filter::Gray30r59g11b:
            return runLongOperation(host, region, text, FilterRule<grayWeighted, grayWeightedRow>());
        case Filter::Invert: return runLongOperation(host, region, text, FilterRule<invertColour, invertRow>());
    }
}

}  // namespace qav
