#pragma once
// Whether a picture holds only greys, so that a file format can store it as one channel.
#include "image/picture.h"

namespace qav {

// True for a palette picture whose given palette is all greys, and for any other picture whose pixels
// all are (it looks only as far as the first colour).
bool isGreyPicture(const Picture& picture);

// A row of the picture as one grey byte per pixel; for a grey picture only.
void greyRow(const Picture& picture, int y, std::uint8_t* out);

}  // namespace qav
