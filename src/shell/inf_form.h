#pragma once
// TForm4, the information window: the picture's size, pixel format, pixel count and data size.
#include <QDialog>
#include <memory>

#include "image/document.h"

namespace Ui {
class TForm4;
}

class TForm4 : public QDialog {
    Q_OBJECT
public:
    // The figures are those of the main window's document's picture.
    explicit TForm4(const qav::Document& document, QWidget* parent = nullptr);
    ~TForm4() override;

    // Writes the picture's figures into the window's labels (it grows by a line for a resolution);
    // called by the Information command before the window is placed and shown.
    void FormShow();

private:
    std::unique_ptr<Ui::TForm4> ui;
    const qav::Document& document_;
};
