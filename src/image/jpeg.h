#pragma once
// JPEG decoding at full size with libjpeg's default settings.
#include <cstdint>
#include <span>
#include <string>

#include "image/picture.h"

namespace qav {

// Colour files give a 24-bit picture, greyscale files an 8-bit picture with a grey palette.
// name is used only in error messages. Throws qav::Error; never exits the process.
Picture decodeJpeg(std::span<const std::uint8_t> bytes, const std::string& name);

}  // namespace qav
