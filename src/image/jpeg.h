#pragma once
// JPEG decoding at full size with libjpeg's default settings.
#include <cstdint>
#include <span>
#include <string>

#include "image/file_io.h"
#include "image/picture.h"
#include "image/read_options.h"

namespace qav {

// Colour files give a 24-bit picture, greyscale files an 8-bit picture with a grey palette.
// name is used in every error message. Throws qav::Error (qav::Stopped when the options' progress
// asks to stop); never exits the process.
Picture decodeJpeg(std::span<const std::uint8_t> bytes, const std::string& name, const ReadOptions& options = {});

// The same from an open file, read through a small buffer.
Picture decodeJpegFile(const InputFile& file, const std::string& name, const ReadOptions& options = {});

}  // namespace qav
