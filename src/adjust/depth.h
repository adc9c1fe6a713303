#pragma once
// Colour depth conversion: the whole picture redrawn at 24, 16, 15, 8, 4 or 1 bits per pixel, or made
// device-dependent monochrome. Every pixel is mapped by itself to the nearest colour the new layout
// holds (no dithering); the palettes are fixed and do not depend on the picture.
#include <array>
#include <cstdint>
#include <span>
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

// Nearest entry of a fixed palette (colourDistance, the lower index among equals), answered from a
// grid of 32 x 32 x 32 cells: each cell lists only the entries that can be nearest for some colour
// in it, so most colours are answered by one entry and none needs the whole palette.
class PaletteIndex {
public:
    explicit PaletteIndex(std::span<const Colour> palette);

    int nearest(Colour c) const {
        std::uint32_t cell = cells_[cellOf(c)];
        std::uint32_t first = cell >> kCountBits, count = cell & kCountMask;
        if (count == 1) return candidates_[first];
        int best = candidates_[first];
        int bestDistance = distanceTo(best, c);
        for (std::uint32_t i = first + 1; i < first + count; ++i) {
            int d = distanceTo(candidates_[i], c);
            if (d < bestDistance) {  // candidates are in palette order: the lower index keeps a tie
                best = candidates_[i];
                bestDistance = d;
            }
        }
        return best;
    }

private:
    static constexpr int kCellBits = 5;             // 32 cells per channel, 8 values each
    static constexpr std::uint32_t kCountBits = 9;  // up to 256 candidates per cell
    static constexpr std::uint32_t kCountMask = (1u << kCountBits) - 1;
    static std::uint32_t cellOf(Colour c) {
        auto part = [](int v) { return std::uint32_t(v) >> (8 - kCellBits); };
        return part(redOf(c)) << (2 * kCellBits) | part(greenOf(c)) << kCellBits | part(blueOf(c));
    }
    int distanceTo(int index, Colour c) const;

    std::vector<Colour> palette_;
    std::vector<std::uint32_t> cells_;  // first candidate << kCountBits | candidate count
    std::vector<std::uint8_t> candidates_;
};

// Exact nearest entry of the halftone palette in a few steps: the cube's nearest entry is the nearest
// level in each channel by itself; the nearest of the forty greys depends only on R + G + B.
int nearestHalftoneIndex(Colour c);

// Redraws the picture at the given depth (Bit24, Bit16, Bit15, Bit8, Bit4 or Bit1); a picture already
// in that format is left alone. When memory runs out the picture stays as it was.
void convertDepth(Picture& picture, PixelFormat format);

// Makes the picture device-dependent one-bit: exactly white stays white, every other colour becomes
// black. A picture of one bit per pixel already (1-bit or device-dependent) is left alone.
void makeMonochrome(Picture& picture);

}  // namespace qav
