#pragma once
// TForm2, the colour-change setup window. Its controls are the table's only store.
#include <QDialog>
#include <QList>
#include <QPalette>
#include <array>
#include <string>

#include "colorchange/color_change.h"
#include "ui_set.h"

class QCheckBox;
class QLineEdit;

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);

    // The table as the controls hold it now, texts in CP932; and the reverse.
    qav::ColorChangeTable table() const;
    void setTable(const qav::ColorChangeTable& table);

    void FormShow();
    void Button2Click();  // &SAVE
    void Button3Click();  // &LOAD

protected:
    void showEvent(QShowEvent* event) override;

    // Lines (1 to 32) whose text a table set by setTable could not show exactly; their bytes are
    // kept as they were read until the field is edited.
    QList<int> inexactLines() const;

private:
    Ui::TForm2 ui;
    QLineEdit* sourceEdit(int row) const;  // nullptr for row 16
    QLineEdit* targetEdit(int row) const;
    // The bytes a field stands for: exactly those it was given, unless the person has edited it since.
    std::string bytesOf(std::size_t field) const;
    void setBytesOf(std::size_t field, const std::string& bytes);
    void markSkippedRow(QLineEdit* edit, bool isSource);

    std::array<QLineEdit*, 32> edits_{};  // Edit1 .. Edit32, in the order of the file's lines
    struct GivenText {
        QString shown;      // the field's text right after it was set
        std::string bytes;  // what it was set from
    };
    std::array<GivenText, 32> given_{};
    QPalette normalPalette_;
    std::array<QCheckBox*, 16> CheckBoxes{};  // filled each time the window is shown, in row order
};
