#pragma once
// TIFF files: the first page of bilevel, grey, palette, RGB and CMYK files, in strips or tiles, with
// every compression libtiff decodes; and writing one page with libtiff.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/codecs/read_options.h"
#include "image/file_io.h"
#include "image/picture.h"

namespace qav {

struct TiffPage {
    Picture picture;
    int pageCount = 1;  // pages in the file; only the first is read
};

// 1-bit pages give 1-bit pictures, 2- and 4-bit grey and palette pages 4-bit pictures, 8- and 16-bit
// grey and 8-bit palette pages 8-bit pictures with their greys or palette, the rest (RGB, CMYK, with or
// without alpha) 24-bit pictures. 16-bit samples are rounded to 8 bits; alpha is laid over white.
// libtiff's warnings while the pixels are decoded go to the options' damage note, the others are
// dropped; its errors become the message of the qav::Error thrown, which
// names the file (qav::Stopped when the options' progress asks to stop).
TiffPage readTiff(std::span<const std::uint8_t> bytes, const std::string& name, const ReadOptions& options = {});

// The same from an open file.
TiffPage readTiffFile(const InputFile& file, const std::string& name, const ReadOptions& options = {});

// ---- writing ----

// The picture as a one-page TIFF file: black-and-white pictures (1 bit, black and white) in CCITT
// Group 4; other 1-, 4- and 8-bit pictures with their palette, LZW-compressed; other grey pictures as
// 8-bit grey and the rest as 8-bit RGB, both LZW-compressed with the horizontal predictor. Its
// resolution, when known, goes with it. Throws qav::Error.
std::vector<std::uint8_t> writeTiff(const Picture& picture);

// Writes the same file safely (see writeFileAtomically). An empty picture is refused.
WriteNote saveTiffFile(const Picture& picture, const std::string& path);

}  // namespace qav
