#pragma once
// TIFF files of several pages made with libtiff as other programs make them, for the readers' tests.
#include <cstdint>
#include <string>
#include <vector>

#include <tiffio.h>

namespace qavtest {

struct TiffPageShape {
    std::uint32_t width = 6, height = 4;
    std::uint16_t samples = 3, bits = 8, planar = PLANARCONFIG_CONTIG, orientation = 0;
    std::uint32_t rowsPerStrip = 3;
    float resolution = 0;  // per inch; 0 leaves it out
};

// The sample s (0 red, 1 green, 2 blue) of pixel (x, y) of page p in these files, as 16 bits.
std::uint16_t tiffSampleAt(std::uint32_t x, std::uint32_t y, int s, int page);

// Writes the pages, LZW-compressed, their pixels from tiffSampleAt (a fourth sample is opaque
// alpha). Throws std::runtime_error when libtiff refuses.
void writeTiffPages(const std::string& path, const std::vector<TiffPageShape>& pages);

}  // namespace qavtest
