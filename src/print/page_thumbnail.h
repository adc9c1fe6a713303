#pragma once
// A small picture of a kept page, rendered from its PDF file, so that what is shown is what will be
// printed.
#include <QImage>
#include <string>

// The longer side of a kept page's thumbnail, in pixels.
constexpr int kPageThumbnailSide = 160;

// The first page of the PDF file, scaled so that its longer side is longSide pixels; a null image
// when the file cannot be read as a PDF.
QImage renderPageThumbnail(const std::string& pdf, int longSide = kPageThumbnailSide);

// A kept page's thumbnail: the one kept beside it when it was printed (rendering a page that holds
// a large photo takes a while), else rendered now.
QImage keptPageThumbnail(const std::string& pdf);
