#pragma once
// PNG files: reading every colour type and bit depth, and writing a picture exactly.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/codecs/read_options.h"
#include "image/file_io.h"
#include "image/picture.h"

namespace qav {

// Palette files give 1-, 4- or 8-bit pictures with their palette (2-bit files widen to 4 bits), grey
// files without an alpha channel grey pictures of the same kind (16-bit grey becomes 8-bit), all
// others 24-bit pictures. 16-bit samples are rounded to 8 bits; transparency is laid over white, as
// the picture would print. name is used in every error message. Throws qav::Error (qav::Stopped
// when the options' progress asks to stop).
Picture readPng(std::span<const std::uint8_t> bytes, const std::string& name, const ReadOptions& options = {});

// The same from an open file, read through a small buffer.
Picture readPngFile(const InputFile& file, const std::string& name, const ReadOptions& options = {});

// The picture as a PNG file that reads back to the same colours: 1-, 4- and 8-bit pictures as palette
// files of that depth with the same palette, all others as 8-bit RGB.
std::vector<std::uint8_t> writePng(const Picture& picture);

// The same file piece by piece, as it is compressed. An empty picture is refused (kNoPictureToSave).
void writePngPieces(const Picture& picture, const ByteSink& sink);

// Writes the same file safely (see writeFileAtomically). An empty picture is refused (kNoPictureToSave).
WriteNote savePngFile(const Picture& picture, const std::string& path);

}  // namespace qav
