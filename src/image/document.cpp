#include "image/document.h"

#include <utility>

namespace qav {

void Document::setCurrentFileName(std::string path) {
    fileName_ = std::move(path);
    fileKind_ = PictureKind::None;  // not read yet: what was read before came from another file
}

void Document::setOpenedPicture(Picture picture, PictureKind kind) {
    working_ = std::move(picture);
    fileKind_ = kind;
    changed_ = false;
}

void Document::setBoxEnd(int x, int y) {
    box_[2] = x;
    box_[3] = y;
}

void Document::setBoxCorner(int index, int value) { box_.at(std::size_t(index)) = value; }

}  // namespace qav
