#pragma once
// JPEG files for tests and benchmarks, made with libjpeg's compressor (the program itself writes none).
#include <cstdint>
#include <vector>

#include "image/picture.h"

namespace qavtest {

// A 24-bit picture as a colour file; any other picture as a greyscale file of its green channel.
std::vector<std::uint8_t> encodeJpeg(const qav::Picture& picture, int quality = 75);

}  // namespace qavtest
