#pragma once
// Colour depth conversion: the whole picture redrawn at 24, 16, 15, 8, 4 or 1 bits per pixel, or made
// device-dependent monochrome. Every pixel is mapped by itself to the nearest colour the new layout
// holds (no dithering); the palettes are fixed and do not depend on the picture.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "image/picture.h"

namespace qav {

// The 8-bit halftone palette, always these 256 entries in this order:
//   0..215   the 6 x 6 x 6 cube of the levels 0, 51, 102, 153, 204, 255, index 36 r + 6 g + b;
//   216..255 forty greys that fill the gaps between the cube's six greys, eight in each gap of 51,
//            at 51 k + 6, 11, 17, 23, 28, 34, 40, 45 (the gap cut in nine nearly equal steps).
const std::vector<Colour>& halftonePalette();
// The sixteen standard colours: black, maroon, green, olive, navy, purple, teal, grey, silver, red,
// lime, yellow, blue, fuchsia, aqua, white.
const std::vector<Colour>& standardPalette16();
const std::vector<Colour>& blackWhitePalette();

// The exact nearest entry (colourDistance, the lower index among equals) of the halftone palette and
// of the sixteen standard colours, each in a few table look-ups.
int nearestHalftoneIndex(Colour c);
int nearestStandardIndex(Colour c);

// Told the rows done so far and the picture's height as a conversion goes, after each row.
using DepthProgress = std::function<void(int rowsDone, int rows)>;

// Redraws the picture at the given depth (Bit24, Bit16, Bit15, Bit8, Bit4 or Bit1); a picture already
// in that format is left alone. When memory runs out the picture stays as it was.
void convertDepth(Picture& picture, PixelFormat format, const DepthProgress& progress = {});

// Makes the picture device-dependent one-bit: exactly white stays white, every other colour becomes
// black. A picture of one bit per pixel already (1-bit or device-dependent) is left alone.
void makeMonochrome(Picture& picture, const DepthProgress& progress = {});

// The Edit menu's depth commands: Device makes the picture monochrome, any other format converts to it.
void changeColourDepth(Picture& picture, PixelFormat format, const DepthProgress& progress = {});

}  // namespace qav
