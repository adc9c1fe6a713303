#pragma once
// TIFF files written with libtiff.
#include <cstdint>
#include <string>
#include <vector>

#include "image/file_io.h"
#include "image/picture.h"

namespace qav {

// The picture as a one-page TIFF file: black-and-white pictures (1 bit, black and white) in CCITT
// Group 4; other 1-, 4- and 8-bit pictures with their palette, LZW-compressed; other grey pictures as
// 8-bit grey and the rest as 8-bit RGB, both LZW-compressed with the horizontal predictor. Its
// resolution, when known, goes with it. Throws qav::Error.
std::vector<std::uint8_t> writeTiff(const Picture& picture);

// Writes the same file safely (see writeFileAtomically). An empty picture is refused.
WriteNote saveTiffFile(const Picture& picture, const std::string& path);

}  // namespace qav
