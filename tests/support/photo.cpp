#include "photo.h"

#include <cstdint>

namespace qavtest {

namespace {

// A small linear congruential generator: fast, and the same sequence on every machine.
struct Noise {
    std::uint32_t state = 12345;
    int next() {
        state = state * 1664525u + 1013904223u;
        return int((state >> 24) % 9) - 4;  // -4 .. 4
    }
};

std::uint8_t clampByte(int v) { return std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

qav::Picture photoLike(int width, int height) {
    qav::Picture p(width, height, qav::PixelFormat::Bit24);
    Noise noise;
    const int w = width > 1 ? width - 1 : 1, h = height > 1 ? height - 1 : 1;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = p.row(y);
        for (int x = 0; x < width; ++x) {
            // Three gradients in different directions, like sky, ground and a lit object.
            int b = 40 + 180 * y / h;
            int g = 30 + 150 * x / w + 40 * y / h;
            int r = 200 - 120 * (x + y) / (w + h) + ((x / 97 + y / 89) % 3) * 12;
            row[3 * x + 0] = clampByte(b + noise.next());
            row[3 * x + 1] = clampByte(g + noise.next());
            row[3 * x + 2] = clampByte(r + noise.next());
        }
    }
    return p;
}

const qav::Picture& photo24M() {
    static const qav::Picture picture = photoLike(6000, 4000);
    return picture;
}

}  // namespace qavtest
