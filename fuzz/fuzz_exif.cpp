// Feeds arbitrary bytes to the EXIF block reader as a JPEG's APP1 marker data, and turns a small
// picture by what it finds: it must read within the block and give 1 to 8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "image/codecs/orientation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int orientation = qav::exifOrientation(std::span<const std::uint8_t>(data, size));
    if (orientation < 1 || orientation > 8) std::abort();
    qav::Picture picture(5, 3, qav::PixelFormat::Bit4);
    qav::applyOrientation(picture, orientation);
    return 0;
}
