/*
 * Draws and wires up small controls. ShapeWidget paints either an antialiased circle with a black
 * outline in its fill colour, or a white dashed frame XORed onto what lies beneath it. Its setters
 * store the new state and call update(), so the next paint shows it, and a press on the shape is
 * passed on as a signal. ClickLabel signals a left click released inside it. centreOnScreen moves
 * a window to the middle of its screen's available area.
 */
#include "shell/widgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

ShapeWidget::ShapeWidget(QWidget* parent) : QWidget(parent) {}

void ShapeWidget::setKind(Kind kind) {
    kind_ = kind;
    update();
}

void ShapeWidget::setFillColour(const QColor& colour) {
    fill_ = colour;
    update();
}

void ShapeWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (kind_ == Kind::Circle) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::black);
        painter.setBrush(fill_);
        // The half-pixel inset keeps the one-pixel antialiased outline inside the widget, so no
        // edge of the circle is clipped.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    // White dashes XORed onto the picture invert what lies under them, so they show on light and dark
    // pictures alike.
    QPen pen(Qt::white, 1, Qt::DashLine);
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen around a w x h rect would reach column w and row h, just outside the widget,
    // so the rect is shrunk by one.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ShapeWidget::mousePressEvent(QMouseEvent* event) { emit mousePressed(event); }

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // The base handler runs first, so QLabel keeps its own release handling. A release outside the
    // label, after a drag off it, is not a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

void centreOnScreen(QWidget* window) {
    if (QScreen* screen = window->screen()) {
        QRect area = screen->availableGeometry();
        // Example: an available area of (0,0,1920,1040) has its centre at (959,519), so a 400x300
        // window is moved to (759,369).
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
}
