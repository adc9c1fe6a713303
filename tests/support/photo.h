#pragma once
// Pictures that look like photographs (smooth gradients with sensor-like noise), for benchmarks and
// tests that need realistic colour statistics rather than a flat synthetic pattern.
#include "image/picture.h"

namespace qavtest {

// A 24-bit picture of smooth colour gradients plus small per-pixel noise; the same for the same size.
qav::Picture photoLike(int width, int height);

// The 6000 x 4000 (24-megapixel) photo, made once per process.
const qav::Picture& photo24M();

}  // namespace qavtest
