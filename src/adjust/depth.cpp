#include "adjust/depth.h"

#include "adjust/widened_loop.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

namespace qav {

namespace {

constexpr int kCubeStep = 51;
constexpr int kCubeEntries = 216;
constexpr int kGreyOffsets[] = {6, 11, 17, 23, 28, 34, 40, 45};

int extraGreyLevel(int i) { return i / 8 * kCubeStep + kGreyOffsets[i % 8]; }  // i = 0..39

}  // namespace

const std::vector<Colour>& halftonePalette() {
    static const std::vector<Colour> palette = [] {
        std::vector<Colour> p;
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b) p.push_back(rgb(r * kCubeStep, g * kCubeStep, b * kCubeStep));
        for (int i = 0; i < 40; ++i) p.push_back(Colour(extraGreyLevel(i) * 0x010101));
        return p;
    }();
    return palette;
}

const std::vector<Colour>& standardPalette16() {
    static const std::vector<Colour> palette = {
        rgb(0, 0, 0),     rgb(128, 0, 0),     rgb(0, 128, 0),     rgb(128, 128, 0),  rgb(0, 0, 128), rgb(128, 0, 128),
        rgb(0, 128, 128), rgb(128, 128, 128), rgb(192, 192, 192), rgb(255, 0, 0),    rgb(0, 255, 0), rgb(255, 255, 0),
        rgb(0, 0, 255),   rgb(255, 0, 255),   rgb(0, 255, 255),   rgb(255, 255, 255)};
    return palette;
}

const std::vector<Colour>& blackWhitePalette() {
    static const std::vector<Colour> palette = {rgb(0, 0, 0), rgb(255, 255, 255)};
    return palette;
}

namespace {

// The nearest halftone entry from per-channel tables. The cube's nearest entry is the nearest level in
// each channel by itself. Among the forty extra greys only S = R + G + B decides: the distance to
// grey g is R² + G² + B² − 2 g S + 3 g². That grey wins when its distance is below the cube's, which
// is when Σ (v² − the cube's part of v) + 3 g² − 2 g S < 0; a tie goes to the cube, whose indexes
// come first.
class HalftoneMap {
public:
    HalftoneMap() {
        for (int v = 0; v < 256; ++v) {
            const int level = (v + 25) / kCubeStep;  // never halfway: the step is odd
            const int d = v - level * kCubeStep;
            cubeRed_[std::size_t(v)] = std::uint8_t(36 * level);
            cubeGreen_[std::size_t(v)] = std::uint8_t(6 * level);
            cubeBlue_[std::size_t(v)] = std::uint8_t(level);
            greyGain_[std::size_t(v)] = v * v - d * d;
        }
        for (int s = 0; s <= 765; ++s) {
            int best = 0, bestScore = INT_MAX;
            for (int i = 0; i < 40; ++i) {
                const int g = extraGreyLevel(i), score = 3 * g * g - 2 * g * s;
                if (score < bestScore) {
                    best = i;
                    bestScore = score;
                }
            }
            greyIndex_[std::size_t(s)] = std::uint8_t(kCubeEntries + best);
            greyScore_[std::size_t(s)] = bestScore;
        }
    }

    std::uint8_t operator()(int r, int g, int b) const {
        const auto R = std::size_t(r), G = std::size_t(g), B = std::size_t(b), S = R + G + B;
        return greyGain_[R] + greyGain_[G] + greyGain_[B] + greyScore_[S] < 0
                   ? greyIndex_[S]
                   : std::uint8_t(cubeRed_[R] + cubeGreen_[G] + cubeBlue_[B]);
    }

private:
    std::array<std::uint8_t, 256> cubeRed_{}, cubeGreen_{}, cubeBlue_{};
    std::array<int, 256> greyGain_{};
    std::array<std::uint8_t, 766> greyIndex_{};
    std::array<int, 766> greyScore_{};
};

const HalftoneMap kHalftone;

// The nearest of the sixteen standard colours from per-channel tables. They are the eight corners of
// {0, 128}³ (index r + 2 g + 4 b for the channels at 128), the corners of {0, 255}³ (index 8 + the
// same sum, black being 0) and silver (8). Each set's nearest entry is the nearest value in each
// channel by itself. Distances are kept as distance × 16 + index, so the smallest key is the nearest
// entry and the lower index among equals. The bright set's black is keyed 8: the dark set's black,
// keyed 0, is never farther, so it never loses to it. The dark and bright keys share one 64-bit word
// per channel value, so one addition sums both.
class StandardMap {
public:
    StandardMap() {
        auto key = [](int distance, int index) { return std::uint64_t(distance << 4 | index); };
        for (int v = 0; v < 256; ++v)
            for (std::size_t channel = 0; channel < 3; ++channel) {
                const int bit = 1 << channel, atZero = v * v, at128 = (v - 128) * (v - 128),
                          at255 = (255 - v) * (255 - v), index8 = channel == 0 ? 8 : 0;
                const std::uint64_t dark = atZero <= at128 ? key(atZero, 0) : key(at128, bit);
                const std::uint64_t bright = atZero < at255 ? key(atZero, index8) : key(at255, index8 + bit);
                keys_[channel][std::size_t(v)] = dark | bright << 32;
                silver_[channel][std::size_t(v)] = std::uint32_t(key((v - 192) * (v - 192), index8));
            }
    }

    std::uint8_t operator()(int r, int g, int b) const {
        const auto R = std::size_t(r), G = std::size_t(g), B = std::size_t(b);
        const std::uint64_t both = keys_[0][R] + keys_[1][G] + keys_[2][B];  // no sum reaches 2^32
        const std::uint32_t silver = silver_[0][R] + silver_[1][G] + silver_[2][B];
        return std::uint8_t(std::min({std::uint32_t(both), std::uint32_t(both >> 32), silver}) & 15);
    }

private:
    std::array<std::array<std::uint64_t, 256>, 3> keys_{};
    std::array<std::array<std::uint32_t, 256>, 3> silver_{};
};

const StandardMap kStandard;

}  // namespace

int nearestHalftoneIndex(Colour c) { return kHalftone(redOf(c), greenOf(c), blueOf(c)); }
int nearestStandardIndex(Colour c) { return kStandard(redOf(c), greenOf(c), blueOf(c)); }

namespace {

// A source row as 24-bit B, G, R bytes: the row itself when the picture has that layout.
const std::uint8_t* bgrRow(const Picture& picture, int y, std::vector<std::uint8_t>& scratch) {
    if (picture.format() == PixelFormat::Bit24) return picture.row(y);
    scratch.resize(std::size_t(picture.width()) * 3);
    const std::uint8_t* row = picture.row(y);
    withRowAccess(picture, [&](auto in) {
        for (int x = 0; x < picture.width(); ++x) {
            const Colour c = in.read(row, x);
            std::uint8_t* p = scratch.data() + std::size_t(x) * 3;
            p[0] = std::uint8_t(blueOf(c));
            p[1] = std::uint8_t(greenOf(c));
            p[2] = std::uint8_t(redOf(c));
        }
    });
    return scratch.data();
}

// Builds the picture in the new format row by row. storeRow(bgr, to, width) writes a row's pixels,
// whole bytes up to the last pixel's; the bytes after them up to the row's end are zeroed here.
template <typename StoreRow>
Picture convertRows(const Picture& source, PixelFormat format, const std::vector<Colour>& palette, StoreRow storeRow,
                    const DepthProgress& progress) {
    Picture out(kForOverwrite, source.width(), source.height(), format, palette);
    out.setResolution(source.resolution());
    if (out.byteCount() == 0) return out;  // no pixels, and no rows to write into
    const std::size_t used = (std::size_t(source.width()) * unsigned(out.bitCount()) + 7) / 8;
    std::vector<std::uint8_t> scratch;
    for (int y = 0; y < source.height(); ++y) {
        std::uint8_t* to = out.row(y);
        storeRow(bgrRow(source, y, scratch), to, source.width());
        std::fill(to + used, to + out.stride(), std::uint8_t(0));
        if (progress) progress(y + 1, source.height());
    }
    return out;
}

// Palette indexes of Bits bits each, packed from the high bits of a byte down.
template <int Bits, typename Nearest>
inline void storeIndexes(const Nearest& nearest, const std::uint8_t* bgr, std::uint8_t* to, int width) {
    constexpr int perByte = 8 / Bits;
    auto pack = [&](int count) {  // the next count pixels, the rest of the byte left zero
        unsigned byte = 0;
        for (int k = 0; k < perByte; ++k) {
            byte = byte << Bits | (k < count ? unsigned(nearest(bgr[2], bgr[1], bgr[0])) : 0u);
            if (k < count) bgr += 3;
        }
        *to++ = std::uint8_t(byte);
    };
    int x = 0;
    for (; x + perByte <= width; x += perByte) pack(perByte);
    if (x < width) pack(width - x);
}

QAV_WIDENED_LOOP void storeHalftone(const std::uint8_t* bgr, std::uint8_t* to, int width) {
    storeIndexes<8>(kHalftone, bgr, to, width);
}
QAV_WIDENED_LOOP void storeStandard(const std::uint8_t* bgr, std::uint8_t* to, int width) {
    storeIndexes<4>(kStandard, bgr, to, width);
}
// White is nearer exactly when R + G + B > 382 (the midpoint 382.5 is never reached).
QAV_WIDENED_LOOP void storeBlackWhite(const std::uint8_t* bgr, std::uint8_t* to, int width) {
    storeIndexes<1>([](int r, int g, int b) { return r + g + b > 382 ? 1 : 0; }, bgr, to, width);
}
// Only exact white stays white.
QAV_WIDENED_LOOP void storeMonochrome(const std::uint8_t* bgr, std::uint8_t* to, int width) {
    storeIndexes<1>([](int r, int g, int b) { return (r & g & b) == 255 ? 1 : 0; }, bgr, to, width);
}

// 16-bit words, little-endian, each channel keeping its top bits as writing a colour into such a
// picture does: 5-6-5 or 5-5-5 bits of red, green and blue.
template <int GreenBits>
inline void storeWords(const std::uint8_t* bgr, std::uint8_t* to, int width) {
    for (int x = 0; x < width; ++x, bgr += 3, to += 2) {
        const auto word = std::uint16_t(unsigned(bgr[2] >> 3) << (5 + GreenBits) |
                                        unsigned(bgr[1] >> (8 - GreenBits)) << 5 | unsigned(bgr[0] >> 3));
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(to, &word, 2);  // one store; byte by byte is much slower here
        } else {
            to[0] = std::uint8_t(word);
            to[1] = std::uint8_t(word >> 8);
        }
    }
}
void store888(const std::uint8_t* bgr, std::uint8_t* to, int width) { std::memcpy(to, bgr, std::size_t(width) * 3); }
QAV_WIDENED_LOOP void store565(const std::uint8_t* bgr, std::uint8_t* to, int width) { storeWords<6>(bgr, to, width); }
QAV_WIDENED_LOOP void store555(const std::uint8_t* bgr, std::uint8_t* to, int width) { storeWords<5>(bgr, to, width); }

}  // namespace

void convertDepth(Picture& picture, PixelFormat format, const DepthProgress& progress) {
    if (picture.format() == format) return;
    // The new picture is complete before it replaces the old one, so a failure leaves the old one.
    auto rows = [&](const std::vector<Colour>& palette, auto storeRow) {
        picture = convertRows(picture, format, palette, storeRow, progress);
    };
    switch (format) {
        case PixelFormat::Bit8: return rows(halftonePalette(), storeHalftone);
        case PixelFormat::Bit4: return rows(standardPalette16(), storeStandard);
        case PixelFormat::Bit1: return rows(blackWhitePalette(), storeBlackWhite);
        case PixelFormat::Bit16: return rows({}, store565);
        case PixelFormat::Bit15: return rows({}, store555);
        case PixelFormat::Bit24: return rows({}, store888);
        default: picture = convertPicture(picture, format); break;
    }
}

void makeMonochrome(Picture& picture, const DepthProgress& progress) {
    if (picture.bitCount() == 1) return;
    picture = convertRows(picture, PixelFormat::Device, blackWhitePalette(), storeMonochrome, progress);
}

void changeColourDepth(Picture& picture, PixelFormat format, const DepthProgress& progress) {
    if (format == PixelFormat::Device)
        makeMonochrome(picture, progress);
    else
        convertDepth(picture, format, progress);
}

}  // namespace qav
