// Any bytes: the reader either refuses them with qav::Error or gives a picture that our writer
// writes and our reader reads back unchanged.
#include <cstdio>
#include <cstdlib>

#include "image/bmp.h"
#include "image/error.h"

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
        std::fprintf(stderr, "our own file was refused: %s\n", e.what());
        std::abort();
    }
    if (!back.sameAs(picture)) {
        std::fprintf(stderr, "the written file reads back differently\n");
        std::abort();
    }
    return 0;
}
