#pragma once
// Small pictures for the tests, filled with a pattern that uses every channel.
#include "image/picture.h"

namespace qavtest {

// A picture of the format whose pixel (x, y) is written with patternColour(x, y).
qav::Picture patterned(int width, int height, qav::PixelFormat format, std::vector<qav::Colour> palette = {},
                       qav::ChannelMasks masks = {}, int customBits = 32);
qav::Colour patternColour(int x, int y);
std::vector<qav::Colour> greyPalette(int entries);

}  // namespace qavtest
