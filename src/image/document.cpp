#include "image/document.h"

#include <utility>

namespace qav {

void Document::setCurrentFileName(std::string path) {
    fileName_ = std::move(path);
    fileKind_ = PictureKind::None;  // not read yet: what was read before came from another file
    page_ = 0;
    pageCount_ = 1;
}

void Document::setOpenedPicture(Picture picture, PictureKind kind, int page, int pageCount) {
    working_ = std::move(picture);
    fileKind_ = kind;
    changed_ = false;
    page_ = page;
    pageCount_ = pageCount;
}

void Document::setBoxEnd(int x, int y) {
    box_[2] = x;
    box_[3] = y;
}

void Document::setBoxCorner(int index, int value) { box_.at(std::size_t(index)) = value; }

}  // namespace qav
