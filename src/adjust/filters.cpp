#include "adjust/filters.h"

namespace qav {

const char* filterCompletionText(Filter filter) {
    switch (filter) {
        case Filter::Gray1r1g1b: return "Gray1r1g1b Complete!";
        case Filter::Gray30r59g11b: return "Gray30r59g11b Complete!";
        case Filter::Invert: return "Invert Complete!";
    }
    return "";
}

void runFilter(OperationHost& host, const OperationRegion& region, Filter filter) {
    const std::string text = filterCompletionText(filter);
    switch (filter) {
        // Lambdas rather than function pointers, so that the rule is inlined into the row loop.
        case Filter::Gray1r1g1b:
            return runLongOperation(host, region, text, [](Colour c) { return grayEqualWeights(c); });
        case Filter::Gray30r59g11b:
            return runLongOperation(host, region, text, [](Colour c) { return grayWeighted(c); });
        case Filter::Invert: return runLongOperation(host, region, text, [](Colour c) { return invertColour(c); });
    }
}

}  // namespace qav
