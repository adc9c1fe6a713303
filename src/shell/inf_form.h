#pragma once
// TForm4, the information window: the picture's size, pixel format, pixel count and data size.
#include <QDialog>

#include "shell/viewer_rules.h"
#include "ui_inf.h"

class TForm4 : public QDialog {
    Q_OBJECT
public:
    explicit TForm4(QWidget* parent = nullptr);

    // Writes the figures into the window's labels.
    void setFigures(const qav::InformationFigures& figures);

private:
    Ui::TForm4 ui;
};
