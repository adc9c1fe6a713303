#pragma once
// Image1: shows the picture of a document that someone else owns, stretched over the widget's size.
#include <QImage>
#include <QWidget>
#include <functional>
#include <vector>

#include "image/document.h"
#include "image/picture.h"
#include "image/stretch.h"

class PictureView : public QWidget {
    Q_OBJECT
public:
    explicit PictureView(QWidget* parent = nullptr);

    // The document whose picture the view shows from now on; it must outlive the view. Whoever
    // changes the picture says so: a new size by resizing the view, changed rows through
    // updatePictureRows, anything else by update().
    void setDocument(const qav::Document& document);

    // Schedules a repaint of the screen area that shows picture rows first .. last-1.
    void updatePictureRows(int first, int last);

    // Draws the exposed area's pixels in place of the plain stretch copy (stretchSample's
    // arguments): a change shown over the picture without changing it. Empty: the picture as it is.
    using Sampler = std::function<void(const qav::Picture& picture, const qav::Rect& source, const qav::Rect& dest,
                                       const qav::Rect& area, std::uint32_t* out, std::ptrdiff_t stride)>;
    void setSampler(Sampler sampler);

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
    const qav::Picture* picture() const;  // nullptr until a document is set

    const qav::Document* document_ = nullptr;  // nothing to show yet
    QImage strip_;                             // the exposed part as last drawn, reused between paints
    Sampler sampler_;
};

// The picture as a 32-bit image for the screen, or as a 24-bit one (Format_RGB888, no bigger than a
// 24-bit picture) for the clipboard. A null image when it cannot be made.
QImage toQImage(const qav::Picture& picture, QImage::Format format = QImage::Format_RGB32);
// A 24-bit picture of an image's colours; throws qav::Error when it is too large.
qav::Picture pictureFromQImage(const QImage& image);
