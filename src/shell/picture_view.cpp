#include "shell/picture_view.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

QImage toQImage(const qav::Picture& picture) {
    QImage image(picture.width(), picture.height(), QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        const std::uint8_t* row = picture.row(y);
        qav::withRowAccess(picture, [&](auto access) {
            for (int x = 0; x < picture.width(); ++x) {
                qav::Colour c = access.read(row, x);
                out[x] = qRgb(qav::redOf(c), qav::greenOf(c), qav::blueOf(c));
            }
        });
    }
    return image;
}

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

void PictureView::refreshDisplayCopy() {
    if (displayVersion_ == picture_.version() && display_.size() == QSize(picture_.width(), picture_.height()))
        return;
    // A 24-bit picture's rows are already what the screen can take: show them without a copy.
    if (picture_.format() == qav::PixelFormat::Bit24)
        display_ = QImage(std::as_const(picture_).row(0), picture_.width(), picture_.height(), qsizetype(picture_.stride()),
                          QImage::Format_BGR888);
    else
        display_ = toQImage(picture_);
    displayVersion_ = picture_.version();
}

void PictureView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().window());
    if (picture_.empty() || width() == 0 || height() == 0) return;
    refreshDisplayCopy();
    // Only the exposed part is drawn: map it back to the picture's pixels.
    QRect exposed = event->rect() & rect();
    int x0 = int(std::int64_t(exposed.left()) * picture_.width() / width());
    int y0 = int(std::int64_t(exposed.top()) * picture_.height() / height());
    int x1 = int((std::int64_t(exposed.right()) + 1) * picture_.width() / width() + 1);
    int y1 = int((std::int64_t(exposed.bottom()) + 1) * picture_.height() / height() + 1);
    x1 = std::min(x1, picture_.width());
    y1 = std::min(y1, picture_.height());
    QRect source(x0, y0, x1 - x0, y1 - y0);
    QRectF target(double(x0) * width() / picture_.width(), double(y0) * height() / picture_.height(),
                  double(source.width()) * width() / picture_.width(),
                  double(source.height()) * height() / picture_.height());
    painter.drawImage(target, display_, source);
}

void PictureView::mousePressEvent(QMouseEvent* event) { emit mousePressed(event); }
void PictureView::mouseMoveEvent(QMouseEvent* event) { emit mouseMoved(event); }
void PictureView::mouseReleaseEvent(QMouseEvent* event) { emit mouseReleased(event); }
