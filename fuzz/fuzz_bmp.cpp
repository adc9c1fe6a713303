// Any bytes: the reader either refuses them with qav::Error or gives a picture that our writer
// writes and our reader reads back unchanged.
#include <cstdio>
#include <cstdlib>

#include "image/bmp.h"
#include "image/error.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qav::Picture picture;
    try {
        picture = qav::readBmp({data, size}, "fuzz.bmp");
    } catch (const qav::Error&) {
        return 0;
    }
    std::vector<std::uint8_t> written = qav::writeBmp(picture);
    qav::Picture back;
    try {
        back = qav::readBmp(written, "written.bmp");
    } catch (const qav::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        fail("our own file was refused");
    }
    // Pixel by pixel for pictures of a sane size; the same file written again says as much for
    // the huge ones a few bytes of RLE can describe, and in a fraction of the time.
    if (std::uint64_t(picture.width()) * std::uint64_t(picture.height()) <= (1u << 20) && !back.sameAs(picture))
        fail("the written file reads back differently");
    if (qav::writeBmp(back) != written) fail("the file read back is written differently");
    return 0;
}
