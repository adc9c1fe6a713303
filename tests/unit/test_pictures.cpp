/*
 * Builds the small test pictures: patternColour gives every pixel channels that change with x and
 * y at different rates, patterned writes that colour into each pixel of a new Picture of any
 * format, and greyPalette makes an evenly spaced grey ramp.
 */
#include "test_pictures.h"

namespace qavtest {

qav::Colour patternColour(int x, int y) {
    // & 255 keeps each channel within 0..255 for any coordinates.
    return qav::rgb((x * 37 + y * 11) & 255, (x * 5 + y * 53) & 255, (x * y + 7) & 255);
}

qav::Picture patterned(int width, int height, qav::PixelFormat format, std::vector<qav::Colour> palette,
                       qav::ChannelMasks masks, int customBits) {
    qav::Picture p(width, height, format, std::move(palette), masks, customBits);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.write(x, y, patternColour(x, y));
    return p;
}

std::vector<qav::Colour> greyPalette(int entries) {
    std::vector<qav::Colour> pal;
    for (int i = 0; i < entries; ++i) {
        // With 4 entries the ramp is 0, 85, 170, 255. A single entry is black, which keeps the
        // division from being by zero.
        int v = entries > 1 ? i * 255 / (entries - 1) : 0;
        pal.push_back(qav::rgb(v, v, v));
    }
    return pal;
}

}  // namespace qavtest
