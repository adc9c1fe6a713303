#include "image/document.h"

#include <utility>

namespace qav {

void Document::setCurrentFileName(std::string path) {
    fileName_ = std::move(path);
    // Not read yet: no page of it is on show, and the page commands find no other.
    page_ = 0;
    pageCount_ = 1;
}

void Document::setOpenedPicture(Picture picture, int page, int pageCount) {
    working_ = std::move(picture);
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
