#pragma once
// BMP files: reading every common variant and writing a picture in its own pixel format.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/picture.h"

namespace qav {

// Reads a whole BMP file held in memory. name is used only in error messages, which read like
// "<name> is not a BMP file." or "<name> is damaged: <reason>." Throws qav::Error.
Picture readBmp(std::span<const std::uint8_t> bytes, const std::string& name);

// The picture as a BMP file in its current pixel format, with its palette where it has one.
std::vector<std::uint8_t> writeBmp(const Picture& picture);

// Writes the same file straight to disk, safely (see writeFileAtomically), without building it in memory.
void saveBmpFile(const Picture& picture, const std::string& path);

}  // namespace qav
