#pragma once
// An image area that keeps its own bitmap of the widget's size and shows it as it stands.
#include <QImage>
#include <QWidget>

class CanvasImage : public QWidget {
    Q_OBJECT
public:
    explicit CanvasImage(QWidget* parent = nullptr);

    // The bitmap, created at the widget's size on first use; call update() after drawing into it.
    QImage& bitmap();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage bitmap_;
};
