/*
 * Converts resolutions between the units files store and pixels per inch; a value that is not
 * finite, or lies outside 1 to 1e6 per inch, becomes 0, which means unknown.
 */
#include "image/codecs/resolution.h"

#include <algorithm>
#include <cmath>

namespace qav {
namespace {

constexpr double kMetresPerInch = 0.0254;
// Outside this range a value is a slip of the writing program, not a resolution.
constexpr double kLeastPixelsPerInch = 1, kMostPixelsPerInch = 1e6;

double checked(double pixelsPerInch) {
    return std::isfinite(pixelsPerInch) && pixelsPerInch >= kLeastPixelsPerInch && pixelsPerInch <= kMostPixelsPerInch
               ? pixelsPerInch
               : 0;
}

// 11811 per metre is 299.9994 per inch; 300 writes back as lround(11811.02) = 11811, so 300 is
// returned.
double inchesFromMetres(std::uint32_t perMetre) {
    const double perInch = perMetre * kMetresPerInch;
    const double whole = std::round(perInch);
    return pixelsPerMetre(whole) == perMetre ? whole : perInch;
}

}  // namespace

// Only a pair that known() accepts is kept; otherwise both are dropped.
Resolution resolutionFromPixelsPerMetre(std::uint32_t x, std::uint32_t y) {
    Resolution r{checked(inchesFromMetres(x)), checked(inchesFromMetres(y))};
    return r.known() ? r : Resolution{};
}

std::uint32_t pixelsPerMetre(double pixelsPerInch) {
    // NaN and values of 0 or below give 0; anything above 1e6 per inch is capped there.
    if (!(pixelsPerInch > 0)) return 0;
    return std::uint32_t(std::lround(std::min(pixelsPerInch, kMostPixelsPerInch) / kMetresPerInch));
}

Resolution resolutionFrom(double x, double y, ResolutionUnit unit) {
    if (unit == ResolutionUnit::None) return {};
    const double scale = unit == ResolutionUnit::Centimetre ? 2.54 : 1;
    Resolution r{checked(x * scale), checked(y * scale)};
    return r.known() ? r : Resolution{};
}

std::uint32_t wholePixelsPerInch(double pixelsPerInch, std::uint32_t max) {
    if (!(pixelsPerInch > 0)) return 0;
    // 0.4 rounds to 0 and is raised to 1; NaN gives 0.
    return std::uint32_t(std::clamp<double>(std::round(pixelsPerInch), 1, max));
}

}  // namespace qav
