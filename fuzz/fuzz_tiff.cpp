// Feeds arbitrary bytes to the TIFF reader: it must open them or refuse them with qav::Error.
#include <cstddef>
#include <cstdint>
#include <span>

#include "image/codecs/tiff.h"
#include "image/error.h"

namespace {
// A low picture cap keeps each input fast; the real 1 GiB cap has its own unit test.
const qav::ReadOptions kFuzzOptions{std::uint64_t(1) << 20, {}};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        qav::readTiff(std::span<const std::uint8_t>(data, size), "fuzz.tif", kFuzzOptions);
    } catch (const qav::Error&) {
    }
    return 0;
}
