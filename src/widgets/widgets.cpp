#include "widgets/widgets.h"

#include <QAction>
#include <QKeyEvent>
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
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    // White dashes XORed onto the picture invert what lies under them, so they show on light and dark
    // pictures alike. Each side is a band one pixel wide inside the rectangle rather than a line on
    // its edge: on a screen that scales windows by 1.5 such a line can fall between screen pixels and
    // vanish, a band always covers one. The dashes are filled as one region, as XOR twice where two
    // sides meet would undo itself.
    constexpr int kDash = 4, kGap = 2;
    QRegion dashes;
    for (int at = 0; at < width(); at += kDash + kGap) {
        const int length = std::min(kDash, width() - at);
        dashes += QRect(at, 0, length, 1);
        dashes += QRect(at, height() - 1, length, 1);
    }
    for (int at = 0; at < height(); at += kDash + kGap) {
        const int length = std::min(kDash, height() - at);
        dashes += QRect(0, at, 1, length);
        dashes += QRect(width() - 1, at, 1, length);
    }
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setClipRegion(dashes);
    painter.fillRect(rect(), Qt::white);
}

void ShapeWidget::mousePressEvent(QMouseEvent* event) { emit mousePressed(event); }

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

bool MenuShortcutsFirst::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride) return QObject::eventFilter(watched, event);
    QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
    for (const QAction* action : window_->findChildren<QAction*>())
        if (action->isEnabled() && action->shortcut() == pressed) {
            event->ignore();  // not wanted by the field: the shortcut goes ahead
            return true;
        }
    return QObject::eventFilter(watched, event);
}

namespace {
// Gives a control a font small enough for `measured` to fit in `room` pixels, down from its designed
// size (remembered at the first call). The window's style sheet gives the control its font, so a
// smaller size goes there too.
void fitFont(QWidget* control, const QString& measured, int room) {
    QVariant designed = control->property("designedPixelSize");
    if (!designed.isValid())
        control->setProperty("designedPixelSize", designed = QFontInfo(control->font()).pixelSize());
    QFont font = control->font();
    font.setPixelSize(designed.toInt());
    while (font.pixelSize() > 5 && QFontMetrics(font).horizontalAdvance(measured) > room)
        font.setPixelSize(font.pixelSize() - 1);
    if (font.pixelSize() != control->font().pixelSize())
        control->setStyleSheet(QStringLiteral("font-size: %1px;").arg(font.pixelSize()));
}
}  // namespace

void setFittingText(QLineEdit* field, const QString& text, const QString& widest) {
    // The field keeps a small margin on each side of its text.
    const int room = field->contentsRect().width() - field->textMargins().left() - field->textMargins().right() - 4;
    fitFont(field, text.size() > widest.size() ? text : widest, room);
    field->setText(text);
    field->setCursorPosition(0);
}

void setFittingText(QLabel* label, const QString& text) {
    fitFont(label, text, label->contentsRect().width());
    label->setText(text);
}

void centreOnScreen(QWidget* window) {
    if (QScreen* screen = window->screen()) {
        QRect area = screen->availableGeometry();
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
}
