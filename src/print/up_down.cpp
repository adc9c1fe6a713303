/*
 * A spin control: two auto-repeating arrow buttons step a number held in position_ and written
 * into a buddy line edit. Arrow clicks and Up/Down keys in the edit go through stepBy, which moves
 * by increment_ within kMin..kMax, while typing in the edit feeds position_ back through
 * followText.
 */
#include "print/up_down.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>

#include "print/layout.h"

UpDown::UpDown(QWidget* parent) : QWidget(parent) {
    up_ = new QToolButton(this);
    down_ = new QToolButton(this);
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up_, down_}) {
        b->setAutoRepeat(true);
        // Clicking an arrow leaves keyboard focus in the buddy edit.
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(up_, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(down_, &QToolButton::clicked, this, [this] { stepBy(-1); });
}

void UpDown::resizeEvent(QResizeEvent*) {
    // An odd height gives the extra pixel to the lower button, e.g. height 21 gives up 10 and down
    // 11.
    int half = height() / 2;
    up_->setGeometry(0, 0, width(), half);
    down_->setGeometry(0, half, width(), height() - half);
}

void UpDown::setBuddy(QLineEdit* edit) {
    buddy_ = edit;
    connect(edit, &QLineEdit::textChanged, this, &UpDown::followText);
    edit->installEventFilter(this);
    followText();
}

void UpDown::followText() {
    auto value = qav::print::parseNumber(buddy_->text().toStdString());
    // Text that does not parse leaves position_ unchanged.
    if (value) position_ = std::clamp<int>(*value, kMin, kMax);
}

void UpDown::setPosition(int position) {
    position_ = std::clamp(position, kMin, kMax);
    if (buddy_) buddy_->setText(QString::number(position_));
}

void UpDown::stepBy(int steps) {
    // Position 31999 with increment 5 stepping up gives 32004, clamped to 32000.
    int next = std::clamp(position_ + steps * increment_, kMin, kMax);
    // Rewrites the edit even at a limit when its text differs, e.g. "40000" is replaced by
    // "32000".
    if (next != position_ || (buddy_ && buddy_->text() != QString::number(next))) setPosition(next);
}

bool UpDown::eventFilter(QObject* watched, QEvent* event) {
    if (watched == buddy_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            stepBy(key->key() == Qt::Key_Up ? 1 : -1);
            // Consuming the key keeps the edit from also handling it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
