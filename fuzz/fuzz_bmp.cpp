// Any bytes: the reader either refuses them with qav::Error or gives a picture that our writer
// writes and our reader reads back unchanged.
#include <cstdio>
#include <cstdlib>

#include "image/codecs/bmp.h"
#include "image/error.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// Pictures of up to 1 MiB explore every path of the reader at thousands of inputs a second; the
// real 1 GiB cap has its own unit test.
const qav::ReadOptions kFuzzOptions{std::uint64_t(1) << 20, {}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qav::Picture picture;
    try {
        picture = qav::readBmp({data, size}, "fuzz.bmp", kFuzzOptions);
    } catch (const qav::Error&) {
        return 0;
    }
    // The round trip costs two more copies and a pixel-by-pixel compare: kept to pictures small enough
    // for thousands of inputs a second (every BMP layout has such pictures).
    if (std::int64_t(picture.width()) * picture.height() > (1 << 12) || picture.height() > (1 << 12)) return 0;
    std::vector<std::uint8_t> written = qav::writeBmp(picture);
    qav::Picture back;
    try {
        back = qav::readBmp(written, "written.bmp");
    } catch (const qav::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        fail("our own file was refused");
    }
    if (!back.sameAs(picture)) fail("the written file reads back differently");
    return 0;
}
