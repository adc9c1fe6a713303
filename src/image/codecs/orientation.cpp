/*
 * Reads the EXIF orientation value from a JPEG APP1 block and turns a picture upright by copying
 * each target pixel from the source position that an affine mapping gives. exifOrientation yields
 * 1 to 8, falling back to 1 for any block it cannot read. applyOrientation takes that value and
 * leaves the picture as it is for 1 or any value outside 2 to 8. The copy is chosen by bit count:
 * whole-byte pixels move by one fixed memory step per target pixel, while 1- and 4-bit indexes are
 * unpacked and repacked one at a time.
 */
#include "image/codecs/orientation.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace qav {

int exifOrientation(std::span<const std::uint8_t> app1) {
    constexpr std::uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (app1.size() < sizeof kExif || std::memcmp(app1.data(), kExif, sizeof kExif) != 0) return 1;
    const std::span<const std::uint8_t> tiff = app1.subspan(sizeof kExif);
    // Eight bytes cover the byte-order mark, the 42 and the directory offset, so the reads below
    // up to byte 7 stay in bounds.
    if (tiff.size() < 8) return 1;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
    // Every read is checked against the block's end.
    auto read16 = [&](std::size_t at) -> std::uint32_t {
        return little ? tiff[at] | unsigned(tiff[at + 1]) << 8 : unsigned(tiff[at]) << 8 | tiff[at + 1];
    };
    auto read32 = [&](std::size_t at) -> std::uint32_t {
        return little ? read16(at) | read16(at + 2) << 16 : read16(at) << 16 | read16(at + 2);
    };
    if (read16(2) != 42) return 1;
    const std::uint32_t directory = read32(4);
    // The upper limit keeps the two-byte entry count inside the block; tiff.size() is at least 8
    // here, so the subtraction cannot wrap.
    if (directory < 8 || directory > tiff.size() - 2) return 1;
    const std::uint32_t entries = read16(directory);
    constexpr std::uint32_t kOrientationTag = 0x0112, kShort = 3;
    for (std::uint32_t i = 0; i < entries; ++i) {
        // Worked in size_t so a large entry count cannot wrap the offset; each entry is 12 bytes
        // after the 2-byte count.
        const std::size_t entry = std::size_t(directory) + 2 + std::size_t(i) * 12;
        if (entry + 12 > tiff.size()) return 1;
        if (read16(entry) != kOrientationTag) continue;
        // The value is only taken when it is one SHORT stored inline at entry+8; any other layout
        // gives 1.
        if (read16(entry + 2) != kShort || read32(entry + 4) != 1) return 1;
        const std::uint32_t value = read16(entry + 8);
        return value >= 1 && value <= 8 ? int(value) : 1;
    }
    return 1;
}

namespace {

// Where the source pixel of target pixel (x, y) lies: sx = ax*x + bx*y + cx, sy = ay*x + by*y + cy.
struct Mapping {
    long ax, bx, cx, ay, by, cy;
};

Mapping mappingFor(int orientation, long w, long h) {
    switch (orientation) {
        // Mirror left to right: with w = 4, target x = 0 reads source x = 3.
        case 2: return {-1, 0, w - 1, 0, 1, 0};
        case 3: return {-1, 0, w - 1, 0, -1, h - 1};
        case 4: return {1, 0, 0, 0, -1, h - 1};
        case 5: return {0, 1, 0, 1, 0, 0};
        // For a turned picture the target is h wide, so sy = h-1-x runs from h-1 down to 0 along a
        // target row.
        case 6: return {0, 1, 0, -1, 0, h - 1};
        case 7: return {0, -1, w - 1, -1, 0, h - 1};
        default: return {0, -1, w - 1, 1, 0, 0};  // 8
    }
}

// Whole-byte pixels of Bytes bytes: along a target row the source moves by one fixed step.
template <std::size_t Bytes>
void copyPixels(const Picture& source, Picture& target, const Mapping& m) {
    // With orientation 6 (ax = 0, ay = -1) the step is minus one source row per target pixel.
    const std::ptrdiff_t step = m.ax * std::ptrdiff_t(Bytes) + m.ay * std::ptrdiff_t(source.stride());
    const std::size_t used = std::size_t(target.width()) * Bytes;
    for (int y = 0; y < target.height(); ++y) {
        const long sx = m.bx * y + m.cx, sy = m.by * y + m.cy;
        const std::uint8_t* start = source.row(int(sy)) + std::size_t(sx) * Bytes;
        std::uint8_t* to = target.row(y);
        for (int x = 0; x < target.width(); ++x, to += Bytes) std::memcpy(to, start + x * step, Bytes);
        // Bytes past the last pixel of each row are zeroed.
        std::memset(target.row(y) + used, 0, target.stride() - used);
    }
}

// Indexes of 1 or 4 bits, packed from the high bits of each byte.
void copyIndexes(const Picture& source, Picture& target, const Mapping& m, unsigned bits) {
    const unsigned perByte = 8 / bits, mask = (1u << bits) - 1;
    for (int y = 0; y < target.height(); ++y) {
        std::uint8_t* to = target.row(y);
        // The row is cleared first because indexes are ORed into place.
        std::memset(to, 0, target.stride());
        for (int x = 0; x < target.width(); ++x) {
            const long sx = m.ax * x + m.bx * y + m.cx, sy = m.ay * x + m.by * y + m.cy;
            const std::uint8_t byte = source.row(int(sy))[std::size_t(sx) / perByte];
            // With 4 bits, an even sx gives a shift of 4 (high nibble) and an odd sx a shift of 0.
            const unsigned index = (byte >> (8 - bits - unsigned(sx) % perByte * bits)) & mask;
            to[std::size_t(x) / perByte] |= std::uint8_t(index << (8 - bits - unsigned(x) % perByte * bits));
        }
    }
}

}  // namespace

void applyOrientation(Picture& picture, int orientation) {
    if (orientation < 2 || orientation > 8 || picture.empty()) return;
    // Orientations 5 to 8 swap the axes, so width, height and the x and y resolution trade places.
    const bool swap = orientation >= 5;
    const int width = swap ? picture.height() : picture.width();
    const int height = swap ? picture.width() : picture.height();
    const auto palette = picture.palette();
    Picture target(kForOverwrite, width, height, picture.format(), std::vector<Colour>(palette.begin(), palette.end()),
                   picture.masks(), picture.format() == PixelFormat::Custom ? picture.bitCount() : 32);
    const Resolution r = picture.resolution();
    target.setResolution(swap ? Resolution{r.y, r.x} : r);
    // The mapping is built from the source size, not the target's.
    const Mapping m = mappingFor(orientation, picture.width(), picture.height());
    switch (picture.bitCount()) {
        case 1:
        case 4: copyIndexes(picture, target, m, unsigned(picture.bitCount())); break;
        case 8: copyPixels<1>(picture, target, m); break;
        case 15:
        case 16: copyPixels<2>(picture, target, m); break;
        case 24: copyPixels<3>(picture, target, m); break;
        // 32-bit pixels and any other bit count not listed above are copied four bytes at a time.
        default: copyPixels<4>(picture, target, m); break;
    }
    picture = std::move(target);
}

}  // namespace qav
