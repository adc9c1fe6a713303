#pragma once
// TForm7, the box coordinates window: the box corners in picture coordinates and two store slots.
#include <QDialog>
#include <array>
#include <memory>

#include "image/document.h"

namespace Ui {
class TForm7;
}

class TForm7 : public QDialog {
    Q_OBJECT
public:
    // The corners are those of the main window's document's box.
    explicit TForm7(const qav::Document& document, QWidget* parent = nullptr);
    ~TForm7() override;

    // The box corners x1, y1, x2, y2 in picture coordinates at the document's zoom, into Edit1 ..
    // Edit4; called by the command before the window is shown. And each text as typed.
    void FormShow();
    QString cornerText(int index) const;

    void Button2Click();  // store1
    void Button3Click();  // restore1
    void Button4Click();  // store2
    void Button5Click();  // restore2

private:
    std::unique_ptr<Ui::TForm7> ui;
    const qav::Document& document_;
    using Slot = std::array<QString, 4>;
    void store(Slot& slot) const;
    void restore(const Slot& slot);

    Slot StoreSlot1, StoreSlot2;  // empty texts until stored; kept for the run only
};
