/*
 * Makes thumbnails of kept pages. renderPageThumbnail draws the first page of a PDF into a QImage
 * with poppler. keptPageThumbnail uses the PNG preview that DocumentFolder names for the file, and
 * renders the page only when that preview cannot be loaded.
 */
#include "print/page_thumbnail.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <memory>

#include "print/document_folder.h"

QImage renderPageThumbnail(const std::string& pdf, int longSide) {
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(pdf));
    if (!document || document->is_locked() || document->pages() < 1) return {};
    std::unique_ptr<poppler::page> page(document->create_page(0));
    if (!page) return {};
    const poppler::rectf box = page->page_rect();
    const double points = std::max(box.width(), box.height());
    if (points <= 0) return {};
    // This is the resolution that maps the page's longer side onto longSide pixels: an A4 page of
    // 595 × 842 points with longSide 160 gives 72 × 160 / 842 ≈ 13.7 dpi, which renders 113 × 160
    // pixels.
    const double dpi = 72.0 * longSide / points;
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_image_format(poppler::image::format_argb32);
    const poppler::image rendered = renderer.render_page(page.get(), dpi, dpi);
    if (!rendered.is_valid()) return {};
    // The image's memory belongs to poppler: the copy keeps the pixels.
    return QImage(reinterpret_cast<const uchar*>(rendered.const_data()), rendered.width(), rendered.height(),
                  rendered.bytes_per_row(), QImage::Format_ARGB32)
        .copy();
}

QImage keptPageThumbnail(const std::string& pdf) {
    const QImage kept(QString::fromStdString(qav::print::DocumentFolder::previewOf(pdf)), "PNG");
    return kept.isNull() ? renderPageThumbnail(pdf) : kept;
}
