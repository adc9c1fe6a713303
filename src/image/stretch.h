#pragma once
// The stretch copy: a rectangle of a picture drawn over another rectangle by nearest-neighbour
// sampling, with no smoothing. The picture view, the print preview and the printed page use it.
#include <cstddef>
#include <cstdint>

#include "image/picture.h"

namespace qav {

// Columns left .. right-1 and rows top .. bottom-1. Wide enough for any sum of typed page positions.
struct Rect {
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;
    std::int64_t width() const { return right - left; }
    std::int64_t height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    bool operator==(const Rect&) const = default;
};

Rect intersect(const Rect& a, const Rect& b);

// A screen pixel 0xFFRRGGBB (opaque, red in bits 16-23) for a colour value 0x00BBGGRR.
inline std::uint32_t opaquePixel(Colour c) {
    return 0xFF000000u | (std::uint32_t(c & 0xFF) << 16) | (std::uint32_t(c) & 0xFF00u) |
           ((std::uint32_t(c) >> 16) & 0xFF);
}

// The picture's rectangle `source` is stretched over `dest`; the pixels of `area` (a part of dest)
// are written to out as opaque pixels, area.width() per row, rows stride pixels apart.
// Destination pixel x takes source column source.left + (x - dest.left) * source.width() / dest.width()
// (rows alike), so a 1:1 copy is exact. Source positions outside the picture are clamped to its edge.
// Nothing is written when the picture, the source or the destination is empty.
// The source position stretchSample takes for destination position d (a column or a row), kept inside
// 0 .. limit-1.
int stretchSourceIndex(std::int64_t d, std::int64_t destStart, std::int64_t destSize, std::int64_t sourceStart,
                       std::int64_t sourceSize, int limit);

void stretchSample(const Picture& picture, const Rect& source, const Rect& dest, const Rect& area, std::uint32_t* out,
                   std::ptrdiff_t stride);

}  // namespace qav
