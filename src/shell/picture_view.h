#pragma once
// Image1: shows the working picture stretched over the widget's size.
#include <QImage>
#include <QWidget>

#include "image/picture.h"

class PictureView : public QWidget {
    Q_OBJECT
public:
    explicit PictureView(QWidget* parent = nullptr);

    qav::Picture& picture() { return picture_; }
    const qav::Picture& picture() const { return picture_; }

signals:
    void mousePressed(QMouseEvent* event);
    void mouseMoved(QMouseEvent* event);
    void mouseReleased(QMouseEvent* event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refreshDisplayCopy();

    qav::Picture picture_;
    QImage display_;                  // the picture as the screen wants it
    std::uint64_t displayVersion_ = ~std::uint64_t(0);
};

// The picture as a 32-bit image for the screen.
QImage toQImage(const qav::Picture& picture);
