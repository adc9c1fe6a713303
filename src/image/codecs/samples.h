#pragma once
// Sample arithmetic shared by the PNG and TIFF readers.
#include <cstdint>
#include <vector>

#include "image/picture.h"

namespace qav {

// A 16-bit sample to 8 bits, rounded to nearest.
constexpr std::uint8_t sample16To8(std::uint32_t v) { return std::uint8_t((v * 255 + 32767) / 65535); }

// A colour sample with its alpha (both of the scale max, alpha 0 transparent) laid over white, as
// the picture would print.
constexpr std::uint32_t overWhite(std::uint32_t sample, std::uint32_t alpha, std::uint32_t max) {
    return (sample * alpha + max * (max - alpha) + max / 2) / max;
}

// The 2^bits evenly spaced greys of a grey file, black first (or white first: zero is white).
inline std::vector<Colour> greyLevels(int bits, bool zeroIsWhite = false) {
    const int levels = 1 << bits;
    std::vector<Colour> palette;
    for (int i = 0; i < levels; ++i) {
        const int v = (zeroIsWhite ? levels - 1 - i : i) * 255 / (levels - 1);
        palette.push_back(rgb(v, v, v));
    }
    return palette;
}

// The picture format that holds indexes of this many bits (2-bit indexes are widened to 4).
constexpr PixelFormat indexedFormatFor(int bits) {
    return bits == 1 ? PixelFormat::Bit1 : bits <= 4 ? PixelFormat::Bit4 : PixelFormat::Bit8;
}

// count packed 2-bit indexes to 4-bit ones in a picture row, from pixel x0 (even) on.
inline void widen2To4(const std::uint8_t* in, std::uint8_t* row, std::uint32_t x0, std::uint32_t count) {
    std::uint8_t* out = row + x0 / 2;
    for (std::uint32_t x = 0; x < count; ++x) {
        const unsigned index = (in[x / 4] >> (6 - 2 * (x % 4))) & 3;
        if (x % 2 == 0)
            out[x / 2] = std::uint8_t(index << 4);
        else
            out[x / 2] = std::uint8_t(out[x / 2] | index);
    }
}

}  // namespace qav
