#pragma once
// JPEG files for tests and benchmarks, made with libjpeg's compressor (the program itself writes none).
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include <jpeglib.h>

#include "image/picture.h"

namespace qavtest {

// libjpeg's compressor into memory: the size, the input layout and libjpeg's defaults are set, then
// configure may change any setting; row(y) gives the samples of each row in turn.
std::vector<std::uint8_t> compressJpeg(int width, int height, int components, J_COLOR_SPACE inputSpace,
                                       const std::function<void(jpeg_compress_struct&)>& configure,
                                       const std::function<const JSAMPLE*(int y)>& row);

// A 24-bit picture as a colour file; any other picture as a greyscale file of its green channel.
std::vector<std::uint8_t> encodeJpeg(const qav::Picture& picture, int quality = 75);

}  // namespace qavtest
