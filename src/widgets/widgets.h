#pragma once
// Small controls the window descriptions use where Qt has no twin.
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWidget>

// A shape: a filled circle (the picked colour) or a dashed frame drawn so it shows on any picture.
class ShapeWidget : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Circle, Frame };
    explicit ShapeWidget(QWidget* parent = nullptr);
    void setKind(Kind kind);
    void setFillColour(const QColor& colour);
    QColor fillColour() const { return fill_; }

signals:
    void mousePressed(QMouseEvent* event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // The rest of a gesture that began on the shape ends here too, never on the widget beneath.
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }

private:
    Kind kind_ = Kind::Circle;
    QColor fill_ = Qt::white;
};

// A label that reports clicks.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// Lets the window's menu shortcuts (Ctrl+C, Ctrl+V, Ctrl+Z ...) win over a text field's own use of
// the same keys. Install it on the field and, for an editable combo box, on the box too: the box
// hands these keys on to its line edit itself.
class MenuShortcutsFirst : public QObject {
public:
    explicit MenuShortcutsFirst(QWidget* window) : QObject(window), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
};

// Sets a read-only field's text with a font small enough to show all of `widest` (a text at least as
// wide as any it will show) within the field's designed size: a field shows the end of a text that is
// too wide and cuts its first characters.
void setFittingText(QLineEdit* field, const QString& text, const QString& widest);
// The same for a label: a number too wide for its label would lose its first digits.
void setFittingText(QLabel* label, const QString& text);

// Places a window in the middle of the screen it is on.
void centreOnScreen(QWidget* window);
