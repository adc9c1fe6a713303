#pragma once
// Resolutions as the file formats store them, to and from the picture's pixels per inch.
#include <cstdint>

#include "image/picture.h"

namespace qav {

// BMP and PNG store pixels per metre. A value that was written from a whole number of pixels per
// inch comes back as that number (300 dpi is stored as 11811 and reads as 300, not 299.9994).
// Nothing is known when either value is 0.
Resolution resolutionFromPixelsPerMetre(std::uint32_t x, std::uint32_t y);
std::uint32_t pixelsPerMetre(double pixelsPerInch);

// Units as JFIF and TIFF name them: per inch or per centimetre; anything else gives only the pixels'
// shape, which is no resolution.
enum class ResolutionUnit { Inch, Centimetre, None };
Resolution resolutionFrom(double x, double y, ResolutionUnit unit);

// The picture's pixels per inch rounded for a format that stores whole numbers up to max; 0 when unknown.
std::uint32_t wholePixelsPerInch(double pixelsPerInch, std::uint32_t max);

}  // namespace qav
