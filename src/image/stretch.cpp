/*
 * Clips rectangles and draws a nearest-neighbour stretch. stretchSample maps each destination
 * column of area to a source column once, then maps each destination row to a source row. It reads
 * pixels through the RowAccess that fits the picture's format and writes them as opaque screen
 * pixels.
 */
#include "image/stretch.h"

#include <algorithm>
#include <vector>

namespace qav {

Rect intersect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    // Any empty overlap comes back as the all-zero rectangle.
    if (r.empty()) return {};
    return r;
}

int stretchSourceIndex(std::int64_t d, std::int64_t destStart, std::int64_t destSize, std::int64_t sourceStart,
                       std::int64_t sourceSize, int limit) {
    // Integer division truncates, e.g. d=5, destStart=0, destSize=10, sourceStart=0, sourceSize=4
    // gives 20/10=2.
    std::int64_t s = sourceStart + (d - destStart) * sourceSize / destSize;
    // Clamping keeps reads inside the picture when source reaches past its edge.
    return int(std::clamp<std::int64_t>(s, 0, limit - 1));
}

void stretchSample(const Picture& picture, const Rect& source, const Rect& dest, const Rect& area, std::uint32_t* out,
                   std::ptrdiff_t stride) {
    if (picture.empty() || source.empty() || dest.empty() || area.empty()) return;
    std::vector<int> columns(std::size_t(area.width()));
    for (std::size_t i = 0; i < columns.size(); ++i)
        columns[i] = stretchSourceIndex(area.left + std::int64_t(i), dest.left, dest.width(), source.left,
                                        source.width(), picture.width());
    // The format is chosen once here, so the inner loop runs without a per-pixel switch.
    withRowAccess(picture, [&](auto access) {
        for (std::int64_t r = 0; r < area.height(); ++r) {
            int y = stretchSourceIndex(area.top + r, dest.top, dest.height(), source.top, source.height(),
                                       picture.height());
            const std::uint8_t* row = picture.row(y);
            std::uint32_t* line = out + r * stride;
            for (std::size_t i = 0; i < columns.size(); ++i) line[i] = opaquePixel(access.read(row, columns[i]));
        }
    });
}

}  // namespace qav
