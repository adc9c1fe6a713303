#pragma once
// Small controls the window descriptions use where Qt has no twin.
#include <QLabel>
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

// Places a window in the middle of the screen it is on.
void centreOnScreen(QWidget* window);
