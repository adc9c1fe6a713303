#pragma once
// JPEG files: decoding at full size with libjpeg's default settings, and writing with its compressor.
#include <cstdint>
#include <span>
#include <string>

#include "image/codecs/read_options.h"
#include "image/file_io.h"
#include "image/picture.h"

namespace qav {

// Colour files give a 24-bit picture, greyscale files an 8-bit picture with a grey palette.
// name is used in every error message. Throws qav::Error (qav::Stopped when the options' progress
// asks to stop); never exits the process.
Picture decodeJpeg(std::span<const std::uint8_t> bytes, const std::string& name, const ReadOptions& options = {});

// The same from an open file, read through a small buffer.
Picture decodeJpegFile(const InputFile& file, const std::string& name, const ReadOptions& options = {});

// ---- writing ----

constexpr int kDefaultJpegQuality = 90;
// From this quality up colour is kept at full resolution (4:4:4); below it, halved both ways (4:2:0).
constexpr int kFullColourQuality = 90;

// The picture as a baseline JPEG file of the given quality (1 to 100, clamped): a grey picture as one
// channel, any other as colour; its resolution, when known, as the JFIF density. The bytes go to sink
// in pieces of about 1 MiB. Throws qav::Error, or what sink throws.
void writeJpeg(const Picture& picture, const ByteSink& sink, int quality = kDefaultJpegQuality);

// Writes the same file safely (see writeFileAtomically). An empty picture is refused.
WriteNote saveJpegFile(const Picture& picture, const std::string& path, int quality = kDefaultJpegQuality);

}  // namespace qav
