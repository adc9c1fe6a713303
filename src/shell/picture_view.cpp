#include "shell/picture_view.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <cstring>

#include "image/stretch.h"

QImage toQImage(const qav::Picture& picture, QImage::Format format) {
    QImage image(picture.width(), picture.height(), format);
    if (image.isNull()) return image;  // too wide for an image, or out of memory: the caller reports it
    qav::withRowAccess(picture, [&](auto access) {
        for (int y = 0; y < picture.height(); ++y) {
            const std::uint8_t* row = picture.row(y);
            if (format == QImage::Format_RGB888) {
                std::uint8_t* out = image.scanLine(y);
                for (int x = 0; x < picture.width(); ++x, out += 3) {
                    qav::Colour c = access.read(row, x);
                    out[0] = std::uint8_t(qav::redOf(c));
                    out[1] = std::uint8_t(qav::greenOf(c));
                    out[2] = std::uint8_t(qav::blueOf(c));
                }
            } else {
                auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < picture.width(); ++x) out[x] = qav::opaquePixel(access.read(row, x));
            }
        }
    });
    return image;
}

qav::Picture pictureFromQImage(const QImage& image) {
    QImage bgr = image.convertToFormat(QImage::Format_BGR888);
    qav::Picture picture(bgr.width(), bgr.height(), qav::PixelFormat::Bit24);
    std::size_t rowBytes = std::size_t(bgr.width()) * 3;
    for (int y = 0; y < bgr.height(); ++y) std::memcpy(picture.row(y), bgr.constScanLine(y), rowBytes);
    return picture;
}

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

void PictureView::setDocument(const qav::Document& document) {
    document_ = &document;
    update();
}

const qav::Picture* PictureView::picture() const { return document_ ? &document_->WorkingImage() : nullptr; }

void PictureView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    QRect exposed = event->rect() & rect();
    const qav::Picture* picture = this->picture();
    if (!picture || picture->empty() || exposed.isEmpty()) {
        painter.fillRect(event->rect(), palette().window());
        return;
    }
    // The whole picture is stretched over the widget (nearest neighbour), but only the exposed part
    // is sampled, so the cost follows the screen area, not the picture's size or the zoom. It is
    // sampled in the screen's own pixels and copied one to one: on a screen that scales windows (by
    // 1.5, say) a picture sampled at the window's size and then scaled again would be placed unevenly.
    const QTransform toScreen = painter.deviceTransform();
    const QRectF widgetOnScreen = toScreen.mapRect(QRectF(rect()));
    const QRect area = toScreen.mapRect(QRectF(exposed)).toAlignedRect();
    if (strip_.size() != area.size()) strip_ = QImage(area.size(), QImage::Format_RGB32);
    if (strip_.isNull()) return;
    const qav::Rect whole{0, 0, picture->width(), picture->height()};
    const qav::Rect widget{qRound64(widgetOnScreen.left()), qRound64(widgetOnScreen.top()),
                           qRound64(widgetOnScreen.right()), qRound64(widgetOnScreen.bottom())};
    const qav::Rect sampled{area.left(), area.top(), area.right() + 1, area.bottom() + 1};
    (sampler_ ? sampler_ : qav::stretchSample)(
        *picture, whole, widget, sampled, reinterpret_cast<std::uint32_t*>(strip_.bits()), strip_.bytesPerLine() / 4);
    painter.setWorldTransform(toScreen.inverted());
    painter.drawImage(area.topLeft(), strip_);
    painter.resetTransform();  // whatever is drawn next is placed in the widget's own coordinates
}

void PictureView::setSampler(Sampler sampler) {
    sampler_ = std::move(sampler);
    update();
}

void PictureView::updatePictureRows(int first, int last) {
    const qav::Picture* picture = this->picture();
    if (!picture || picture->empty()) return;
    std::int64_t rows = picture->height();
    int top = int(first * std::int64_t(height()) / rows);
    int bottom = int((last * std::int64_t(height()) + rows - 1) / rows);
    update(0, top, width(), std::max(bottom - top, 1));
}

void PictureView::mousePressEvent(QMouseEvent* event) { emit mousePressed(event); }
void PictureView::mouseMoveEvent(QMouseEvent* event) { emit mouseMoved(event); }
void PictureView::mouseReleaseEvent(QMouseEvent* event) { emit mouseReleased(event); }
