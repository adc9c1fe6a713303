#pragma once
// BMP files: reading every common variant and writing a picture in its own pixel format.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/codecs/read_options.h"
#include "image/file_io.h"
#include "image/picture.h"

namespace qav {

// Reads a BMP file held in memory. name is used only in error messages, which read like
// "<name> is not a BMP file." or "<name> is damaged: <reason>." Throws qav::Error, or qav::Stopped
// when the options' progress asks to stop.
Picture readBmp(std::span<const std::uint8_t> bytes, const std::string& name, const ReadOptions& options = {});

// The same from an open file: the pixel rows go straight from the file into the picture.
Picture readBmpFile(const InputFile& file, const std::string& name, const ReadOptions& options = {});

// The picture as a BMP file in its current pixel format, with its palette where it has one.
std::vector<std::uint8_t> writeBmp(const Picture& picture);

// Writes the same file straight to disk, safely (see writeFileAtomically), without building it in memory.
inline const std::string kNoPictureToSave = "There is no picture to save.";

// An empty picture is refused (kNoPictureToSave): no program reads a BMP file of 0 x 0 pixels.
WriteNote saveBmpFile(const Picture& picture, const std::string& path);

// The same file's bytes handed to sink in pieces of about 1 MiB, for a caller that writes them itself.
void writeBmpPieces(const Picture& picture, const ByteSink& sink);

}  // namespace qav
