#pragma once
// JPEG files written with libjpeg's compressor.
#include <string>

#include "image/file_io.h"
#include "image/picture.h"

namespace qav {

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
