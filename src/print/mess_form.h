#pragma once
// TForm5, the "Printing !" notice shown while a page is drawn.
#include <QDialog>

#include "ui_mess.h"

class TForm5 : public QDialog {
    Q_OBJECT
public:
    explicit TForm5(QWidget* parent = nullptr);

private:
    Ui::TForm5 ui;
};
