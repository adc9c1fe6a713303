/*
 * Tells whether a picture holds only greys and turns its rows into one grey byte per pixel. A file
 * writer checks isGreyPicture first and only then calls greyRow for each row, because greyRow
 * takes the red channel as the grey.
 */
#include "image/codecs/grey_picture.h"

#include <algorithm>

namespace qav {
namespace {
bool grey(Colour c) { return redOf(c) == greenOf(c) && greenOf(c) == blueOf(c); }
}  // namespace

bool isGreyPicture(const Picture& picture) {
    if (picture.empty()) return false;
    // A palette picture is judged by every palette entry, including entries no pixel uses.
    if (picture.bitCount() <= 8) return std::ranges::all_of(picture.palette(), grey);
    return withRowAccess(picture, [&](auto access) {
        for (int y = 0; y < picture.height(); ++y) {
            const std::uint8_t* row = picture.row(y);
            for (int x = 0; x < picture.width(); ++x)
                if (!grey(access.read(row, x))) return false;
        }
        return true;
    });
}

void greyRow(const Picture& picture, int y, std::uint8_t* out) {
    const std::uint8_t* row = picture.row(y);
    if (picture.format() == PixelFormat::Bit8) {
        // Grey palette entries have equal channels, so red alone gives each index's grey value.
        for (int x = 0; x < picture.width(); ++x) out[x] = std::uint8_t(redOf(picture.paletteEntry(row[x])));
        return;
    }
    withRowAccess(picture, [&](auto access) {
        for (int x = 0; x < picture.width(); ++x) out[x] = std::uint8_t(redOf(access.read(row, x)));
    });
}

}  // namespace qav
