#pragma once
// Pictures stored turned or mirrored, as cameras and scanners store them, made upright: the EXIF
// Orientation of a JPEG file and the Orientation tag of a TIFF file (both 1 to 8).
#include <cstdint>
#include <span>

#include "image/picture.h"

namespace qav {

// The Orientation that an APP1 marker's EXIF block gives (the marker's data, from "Exif" on); 1
// (upright) when the block is not EXIF, holds no valid Orientation, or is damaged.
int exifOrientation(std::span<const std::uint8_t> app1);

// The picture as it is meant to be seen: 2 mirrors it left to right, 3 turns it half round, 4
// mirrors it top to bottom, 5 to 8 swap its width and height (and resolutions): 5 mirrors it across
// its main diagonal, 6 turns it a quarter clockwise, 7 mirrors it across the other diagonal, 8
// turns it a quarter anticlockwise. Any other value leaves it as it is.
void applyOrientation(Picture& picture, int orientation);

}  // namespace qav
