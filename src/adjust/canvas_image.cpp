/*
 * Paints a white RGB32 bitmap kept at the widget's size, unscaled, from the top-left corner.
 */
#include "adjust/canvas_image.h"

#include <QPainter>

CanvasImage::CanvasImage(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

QImage& CanvasImage::bitmap() {
    // Any size change replaces the bitmap, so whatever was drawn before is lost and the new one
    // starts white.
    if (bitmap_.size() != size()) {
        bitmap_ = QImage(size(), QImage::Format_RGB32);
        bitmap_.fill(Qt::white);
    }
    return bitmap_;
}

void CanvasImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, bitmap());
}
