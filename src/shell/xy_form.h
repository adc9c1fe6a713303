#pragma once
// TForm7, the box coordinates window: the box corners in picture coordinates and two store slots.
#include <QDialog>
#include <array>

#include "ui_xy.h"

class TForm7 : public QDialog {
    Q_OBJECT
public:
    explicit TForm7(QWidget* parent = nullptr);

    // The corners x1, y1, x2, y2 in picture coordinates, into Edit1 .. Edit4; and each text as typed.
    void setCorners(const std::array<int, 4>& corners);
    QString cornerText(int index) const;

    void Button2Click();  // store1
    void Button3Click();  // restore1
    void Button4Click();  // store2
    void Button5Click();  // restore2

private:
    Ui::TForm7 ui;
    using Slot = std::array<QString, 4>;
    void store(Slot& slot) const;
    void restore(const Slot& slot);

    Slot StoreSlot1, StoreSlot2;  // empty texts until stored; kept for the run only
};
