#pragma once
// Trimming: the box (display coordinates, any corner order) becomes the whole picture.
#include <cstdint>

#include "image/picture.h"

namespace qav {

// The source rectangle in picture coordinates (right and bottom exclusive) and the new size. Each
// corner is converted by itself, while the new size converts the box's display size, so the two can
// differ by a pixel. Nothing is clipped to the picture.
struct TrimGeometry {
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;
    std::int64_t width = 0, height = 0;
    bool operator==(const TrimGeometry&) const = default;
};

TrimGeometry trimGeometry(int boxX1, int boxY1, int boxX2, int boxY2, int dispPercent);

// The source rectangle copied into a new picture of the new size and the same format, scaled by
// nearest neighbour when the sizes differ (target column x reads source column left + x * sw / w).
// Where the rectangle reaches beyond the picture the new pixels are white. Throws qav::Error when
// the new picture would be too large.
Picture trimmedPicture(const Picture& source, const TrimGeometry& geometry);

}  // namespace qav
