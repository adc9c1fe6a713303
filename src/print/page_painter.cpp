/*
 * Draws a PageLayout onto any QPainter surface: the preview's white page and black outline, the
 * picture, the blue frame, the title and the text lines. drawPage saves the painter, clips to the
 * surface and restores the painter at the end, so callers keep their own state. The picture is
 * produced by stretchSample in bands of about a million pixels. Each band is marked lossless only
 * when it holds 256 colours or fewer. fontAtHeight turns the layout's pixel heights into QFonts,
 * and every text is drawn over an opaque white box.
 */
#include "print/page_painter.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {
// Page positions may be typed far off the page; the painter gets them within a safe range.
int bounded(std::int64_t v) { return int(std::clamp<std::int64_t>(v, -1000000, 1000000)); }

// Red is taken from the lowest byte, green from the next and blue from the third, so 0x0000FF is
// red.
QColor fromColourValue(int colour) { return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

// Text with its top-left corner at (x, y) on an opaque white background.
void writeText(QPainter& painter, std::int64_t x, std::int64_t y, const QString& text) {
    const QFontMetrics metrics = painter.fontMetrics();
    // The box is as wide as the text's advance and as tall as the font; the baseline goes at top +
    // ascent, so the text's top sits at y.
    const QRect box(bounded(x), bounded(y), metrics.horizontalAdvance(text), metrics.height());
    painter.fillRect(box, Qt::white);
    painter.drawText(box.left(), box.top() + metrics.ascent(), text);
}

// Whether an image uses 256 colours or fewer: such a picture (a palette picture, a drawing) is stored
// losslessly in a PDF, so its colours reach the paper exactly; a photo is stored as JPEG.
bool fewColours(const QImage& image) {
    constexpr std::size_t kMost = 256;
    std::vector<QRgb> seen;  // sorted
    seen.reserve(kMost + 1);
    QRgb last = 0;
    bool any = false;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Repeats of the previous pixel skip the search, which makes flat areas cheap.
            if (any && row[x] == last) continue;
            any = true;
            last = row[x];
            auto place = std::lower_bound(seen.begin(), seen.end(), last);
            if (place != seen.end() && *place == last) continue;
            // Meeting a 257th distinct colour ends the scan; an empty image counts as few colours.
            if (seen.size() == kMost) return false;
            seen.insert(place, last);
        }
    }
    return true;
}

// The stretched picture is sampled in bands, so a page-sized picture never needs a page-sized copy.
void drawPicture(QPainter& painter, QSize surface, const qav::print::PageLayout& page, const qav::Picture& picture) {
    // Only the part of dest that lies on the surface is sampled.
    const qav::Rect visible = qav::intersect(page.dest, {0, 0, surface.width(), surface.height()});
    if (visible.empty()) return;
    constexpr std::int64_t kBandPixels = std::int64_t(1) << 20;
    // Each band holds about 2^20 pixels and at least one row; a width of 2480 gives 422 rows per
    // band.
    const std::int64_t bandRows = std::max<std::int64_t>(1, kBandPixels / visible.width());
    QImage band;
    for (std::int64_t top = visible.top; top < visible.bottom; top += bandRows) {
        qav::Rect area = visible;
        area.top = top;
        area.bottom = std::min(visible.bottom, top + bandRows);
        // The buffer is reallocated only when a band's height differs, in practice for the last,
        // shorter band.
        if (band.height() != area.height()) band = QImage(int(area.width()), int(area.height()), QImage::Format_RGB32);
        if (band.isNull()) throw std::bad_alloc();
        qav::stretchSample(picture, page.source, page.dest, area, reinterpret_cast<std::uint32_t*>(band.bits()),
                           band.bytesPerLine() / 4);
        // Lossless storage is chosen per band, so bands of one picture may be stored differently.
        painter.setRenderHint(QPainter::LosslessImageRendering, fewColours(band));
        painter.drawImage(QPoint(int(area.left), int(area.top)), band);
    }
}
}  // namespace

QFont fontAtHeight(const PrintFont& font, int height) {
    QFont f(font.name);
    // Only the magnitude of the height is used, at least one pixel, so a height of 0 still gives a
    // usable font.
    f.setPixelSize(std::max(1, std::abs(height)));
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    f.setStrikeOut(font.strikeOut);
    return f;
}

void drawPage(QPainter& painter, QSize surface, const qav::print::PageLayout& page, const qav::Picture& picture,
              const PageTexts& texts) {
    painter.save();
    painter.setClipRect(QRect(QPoint(0, 0), surface));
    if (page.outline) {
        // The preview page is painted white first, so nothing from earlier drawing shows through.
        painter.fillRect(QRect(QPoint(0, 0), surface), Qt::white);
        painter.fillRect(0, 0, surface.width(), 1, Qt::black);
        painter.fillRect(0, 0, 1, surface.height(), Qt::black);
    }
    if (page.hasPicture) drawPicture(painter, surface, page, picture);
    if (page.frame) {
        const QRect r(QPoint(bounded(page.dest.left), bounded(page.dest.top)),
                      QPoint(bounded(page.dest.right - 1), bounded(page.dest.bottom - 1)));
        painter.fillRect(r.left(), r.top(), r.width(), 1, Qt::blue);
        painter.fillRect(r.left(), r.bottom(), r.width(), 1, Qt::blue);
        painter.fillRect(r.left(), r.top(), 1, r.height(), Qt::blue);
        painter.fillRect(r.right(), r.top(), 1, r.height(), Qt::blue);
    }
    if (page.title) {
        painter.setFont(fontAtHeight(texts.titleFont, page.title->fontHeight));
        painter.setPen(fromColourValue(texts.titleFont.color));
        writeText(painter, page.title->x, page.title->y, texts.title);
    }
    if (page.text) {
        painter.setFont(fontAtHeight(texts.textFont, page.text->fontHeight));
        painter.setPen(fromColourValue(texts.textFont.color));
        for (qsizetype i = 0; i < texts.lines.size(); ++i)
            writeText(painter, page.text->x, page.text->y + std::int64_t(i) * page.linePitch, texts.lines[i]);
    }
    painter.restore();
}
