#include "adjust/depth.h"

#include <algorithm>
#include <climits>

#include "image/colour_distance.h"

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

PaletteIndex::PaletteIndex(std::span<const Colour> palette) : palette_(palette.begin(), palette.end()) {
    palette_.resize(std::min<std::size_t>(palette_.size(), 256));
    if (palette_.empty()) palette_.push_back(0);
    constexpr int cellsPerChannel = 1 << kCellBits, cellWidth = 256 / cellsPerChannel;
    cells_.resize(std::size_t(1) << (3 * kCellBits));
    std::vector<int> nearestBound(palette_.size()), farthest(palette_.size());
    // Squared distance from a palette value to the nearest and the farthest value of a cell's range.
    auto nearestPart = [](int v, int lo, int hi) {
        int d = v < lo ? lo - v : v > hi ? v - hi : 0;
        return d * d;
    };
    auto farthestPart = [](int v, int lo, int hi) {
        int d = std::max(std::abs(v - lo), std::abs(v - hi));
        return d * d;
    };
    for (std::uint32_t cell = 0; cell < cells_.size(); ++cell) {
        int lo[3], hi[3];
        for (int ch = 0; ch < 3; ++ch) {
            lo[ch] = int(cell >> (kCellBits * (2 - ch)) & (cellsPerChannel - 1)) * cellWidth;
            hi[ch] = lo[ch] + cellWidth - 1;
        }
        // The entry whose farthest point of the cell is nearest bounds the distance of the winner
        // for every colour in the cell; an entry whose nearest point lies beyond that bound never wins.
        int bound = INT_MAX;
        for (std::size_t i = 0; i < palette_.size(); ++i) {
            const int v[3] = {redOf(palette_[i]), greenOf(palette_[i]), blueOf(palette_[i])};
            nearestBound[i] = farthest[i] = 0;
            for (int ch = 0; ch < 3; ++ch) {
                nearestBound[i] += nearestPart(v[ch], lo[ch], hi[ch]);
                farthest[i] += farthestPart(v[ch], lo[ch], hi[ch]);
            }
            bound = std::min(bound, farthest[i]);
        }
        auto first = std::uint32_t(candidates_.size());
        for (std::size_t i = 0; i < palette_.size(); ++i)
            if (nearestBound[i] <= bound) candidates_.push_back(std::uint8_t(i));
        cells_[cell] = first << kCountBits | (std::uint32_t(candidates_.size()) - first);
    }
}

int PaletteIndex::distanceTo(int index, Colour c) const { return colourDistance(palette_[std::size_t(index)], c); }

namespace {

// For each sum R + G + B, the nearest of the forty extra greys: the distance to grey g is
// R² + G² + B² − 2 g (R + G + B) + 3 g², so only −2 g S + 3 g² decides.
std::array<std::uint8_t, 766> greysBySum() {
    std::array<std::uint8_t, 766> table{};
    for (int s = 0; s <= 765; ++s) {
        int best = 0, bestScore = INT_MAX;
        for (int i = 0; i < 40; ++i) {
            int g = extraGreyLevel(i), score = 3 * g * g - 2 * g * s;
            if (score < bestScore) {
                best = i;
                bestScore = score;
            }
        }
        table[std::size_t(s)] = std::uint8_t(best);
    }
    return table;
}

const std::array<std::uint8_t, 766> kGreyForSum = greysBySum();

inline int halftoneIndex(Colour c) {
    const int r = redOf(c), g = greenOf(c), b = blueOf(c);
    const int lr = (r + 25) / kCubeStep, lg = (g + 25) / kCubeStep, lb = (b + 25) / kCubeStep;  // never a tie
    const int dr = r - lr * kCubeStep, dg = g - lg * kCubeStep, db = b - lb * kCubeStep;
    const int cubeDistance = dr * dr + dg * dg + db * db;
    const int grey = kGreyForSum[std::size_t(r + g + b)];
    const int level = extraGreyLevel(grey);
    const int er = r - level, eg = g - level, eb = b - level;
    // A tie goes to the cube, whose indexes come first.
    return er * er + eg * eg + eb * eb < cubeDistance ? kCubeEntries + grey : lr * 36 + lg * 6 + lb;
}

}  // namespace

int nearestHalftoneIndex(Colour c) { return halftoneIndex(c); }

namespace {

// Writes palette indexes into a fresh picture of 1, 4 or 8 bits per pixel (its rows start zeroed).
template <int Bits, typename Nearest>
Picture toPalette(const Picture& source, PixelFormat format, const std::vector<Colour>& palette, Nearest nearest) {
    Picture out(source.width(), source.height(), format, palette);
    constexpr int perByte = 8 / Bits;
    for (int y = 0; y < source.height(); ++y) {
        const std::uint8_t* from = source.row(y);
        std::uint8_t* to = out.row(y);
        withRowAccess(source, [&](auto in) {
            for (int x = 0; x < source.width(); ++x) {
                const int shift = 8 - Bits * (x % perByte + 1);
                to[x / perByte] = std::uint8_t(to[x / perByte] | nearest(in.read(from, x)) << shift);
            }
        });
    }
    return out;
}

}  // namespace

void convertDepth(Picture& picture, PixelFormat format) {
    if (picture.format() == format) return;
    // The new picture is complete before it replaces the old one, so a failure leaves the old one.
    switch (format) {
        case PixelFormat::Bit8:
            picture = toPalette<8>(picture, format, halftonePalette(), [](Colour c) { return halftoneIndex(c); });
            break;
        case PixelFormat::Bit4: {
            static const PaletteIndex index(standardPalette16());
            picture = toPalette<4>(picture, format, standardPalette16(), [](Colour c) { return index.nearest(c); });
            break;
        }
        case PixelFormat::Bit1:
            // White is nearer exactly when R + G + B > 382 (the midpoint 382.5 is never reached).
            picture = toPalette<1>(picture, format, blackWhitePalette(),
                                   [](Colour c) { return redOf(c) + greenOf(c) + blueOf(c) > 382 ? 1 : 0; });
            break;
        default: picture = convertPicture(picture, format); break;
    }
}

void makeMonochrome(Picture& picture) {
    if (picture.bitCount() == 1) return;
    picture = toPalette<1>(picture, PixelFormat::Device, blackWhitePalette(),
                           [](Colour c) { return (c & 0xFFFFFF) == 0xFFFFFF ? 1 : 0; });
}

}  // namespace qav
