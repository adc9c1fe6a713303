#pragma once
// TForm2, the colour-change setup window. Its controls are the table's only store.
#include <QDialog>
#include <array>

#include "colorchange/color_change.h"
#include "ui_set.h"

class QCheckBox;
class QLineEdit;

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
    Ui::TForm2 ui;

    // The table as the controls hold it now, texts in CP932; and the reverse.
    qav::ColorChangeTable table() const;
    void setTable(const qav::ColorChangeTable& table);

    void FormShow();
    void Button2Click();  // &SAVE
    void Button3Click();  // &LOAD

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* sourceEdit(int row) const;  // nullptr for row 16
    QLineEdit* targetEdit(int row) const;

    std::array<QLineEdit*, 32> edits_{};      // Edit1 .. Edit32
    std::array<QCheckBox*, 16> CheckBoxes{};  // filled each time the window is shown, in row order
};
