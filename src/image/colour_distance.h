#pragma once
// The one measure of how near two colours are, used wherever a nearest palette colour is chosen:
// the squared distance in red, green and blue. Among equally near entries the lower index wins.
#include "image/picture.h"

namespace qav {

constexpr int colourDistance(Colour a, Colour b) {
    int dr = redOf(a) - redOf(b), dg = greenOf(a) - greenOf(b), db = blueOf(a) - blueOf(b);
    return dr * dr + dg * dg + db * db;
}

}  // namespace qav
