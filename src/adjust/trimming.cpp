/*
 * Cuts a rectangle out of a picture and scales it to the rectangle's size in picture pixels.
 * trimGeometry turns the two display-space corners into picture coordinates. trimmedPicture then
 * samples the source, taking for each target pixel the source pixel its position truncates to. It
 * copies runs of adjacent source columns in whole bytes and fills positions outside the source
 * with white.
 */
#include "adjust/trimming.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "image/error.h"

namespace qav {

TrimGeometry trimGeometry(int boxX1, int boxY1, int boxX2, int boxY2, int dispPercent) {
    // Example: at 200 percent, a box from display x 10 to 31 gives left 5, right 31 * 100 / 200 =
    // 15 and width 21 * 100 / 200 = 10. dispPercent must not be zero.
    auto toPicture = [dispPercent](std::int64_t display) { return display * 100 / dispPercent; };
    // min and max put the corners in order, so the box may have been dragged in any direction.
    const std::int64_t xa = std::min(boxX1, boxX2), xb = std::max(boxX1, boxX2);
    const std::int64_t ya = std::min(boxY1, boxY2), yb = std::max(boxY1, boxY2);
    return {toPicture(xa), toPicture(ya), toPicture(xb), toPicture(yb), toPicture(xb - xa), toPicture(yb - ya)};
}

namespace {

// Copies one stored pixel of 1 or 4 bits between two pictures of the same format and palette.
void copySubBytePixel(const std::uint8_t* from, std::int64_t sx, std::uint8_t* to, std::int64_t tx, int bits) {
    // Pixels are packed from the high bits down: with 4 bits, even pixels are the upper nibble and
    // odd pixels the lower one.
    const int perByte = 8 / bits, mask = (1 << bits) - 1;
    const int value = from[sx / perByte] >> (8 - bits * int(sx % perByte + 1)) & mask;
    const int shift = 8 - bits * int(tx % perByte + 1);
    std::uint8_t& b = to[tx / perByte];
    // Only the target pixel's bits are cleared and set, so its neighbours in the same byte keep
    // their values.
    b = std::uint8_t((b & ~(mask << shift)) | value << shift);
}

}  // namespace

Picture trimmedPicture(const Picture& source, const TrimGeometry& g) {
    // The size is checked in 64 bits before it is narrowed to int below.
    if (g.width > INT_MAX || g.height > INT_MAX ||
        Picture::bytesFor(g.width, g.height, source.bitCount()) > kMaxPixelBytes)
        throw Error("The picture is too large: " + std::to_string(g.width) + " x " + std::to_string(g.height) +
                    " pixels need more than 1 GiB of memory.");
    const int width = int(g.width), height = int(g.height);
    std::vector<Colour> palette(source.palette().begin(), source.palette().end());
    Picture out(width, height, source.format(), std::move(palette), source.masks(),
                source.format() == PixelFormat::Custom ? source.bitCount() : 32);
    out.setResolution(source.resolution());
    if (out.empty()) return out;

    const std::int64_t sourceWidth = g.right - g.left, sourceHeight = g.bottom - g.top;
    const int bits = source.bitCount();
    const Colour white = rgb(255, 255, 255);
    // Source column of each target column, or -1 where it lies outside the picture.
    std::vector<std::int64_t> columns(std::size_t(width), 0);
    for (int x = 0; x < width; ++x) {
        // Target column x samples source column left + x * sourceWidth / width, truncated. A box
        // scaled up therefore repeats source columns, and one scaled down skips them.
        std::int64_t sx = g.left + std::int64_t(x) * sourceWidth / width;
        columns[std::size_t(x)] = sx >= 0 && sx < source.width() ? sx : -1;
    }
    for (int y = 0; y < height; ++y) {
        const std::int64_t sy = g.top + std::int64_t(y) * sourceHeight / height;
        std::uint8_t* to = out.row(y);
        // A target row whose source row lies outside the picture is white from end to end.
        if (sy < 0 || sy >= source.height()) {
            for (int x = 0; x < width; ++x) out.writeInRow(to, x, white);
            continue;
        }
        const std::uint8_t* from = source.row(int(sy));
        int x = 0;
        while (x < width) {
            if (columns[std::size_t(x)] < 0) {
                out.writeInRow(to, x++, white);
                continue;
            }
            // A run of consecutive source columns of whole bytes is one copy.
            int end = x + 1;
            while (end < width && columns[std::size_t(end)] == columns[std::size_t(end - 1)] + 1) ++end;
            // For formats with whole bytes per pixel, the run is copied with a single memcpy;
            // other depths are copied pixel by pixel, keeping their packing.
            if (bits % 8 == 0) {
                const std::size_t bytes = std::size_t(bits / 8);
                std::memcpy(to + std::size_t(x) * bytes, from + std::size_t(columns[std::size_t(x)]) * bytes,
                            std::size_t(end - x) * bytes);
            } else {
                for (int i = x; i < end; ++i) copySubBytePixel(from, columns[std::size_t(i)], to, i, bits);
            }
            x = end;
        }
    }
    return out;
}

}  // namespace qav
