#pragma once
// TForm3, the print layout window. For now it only keeps the values that other windows read and
// write; its controls and preview come with the print layout.
#include <QDialog>
#include <array>

#include "print/print_font.h"
#include "ui_print.h"

class TForm3 : public QDialog {
public:
    explicit TForm3(QWidget* parent = nullptr) : QDialog(parent) { ui.setupUi(this); }
    Ui::TForm3 ui;

    int upDownPosition(int n) const { return positions_[std::size_t(n - 1)]; }
    void setUpDownPosition(int n, int position) { positions_[std::size_t(n - 1)] = position; }
    QString titleText() const { return titleText_; }
    void setTitleText(const QString& text) { titleText_ = text; }
    const PrintFont& prnFont() const { return prnFont_; }
    void setPrnFont(const PrintFont& font) { prnFont_ = font; }

private:
    std::array<int, 7> positions_{0, 0, 100, 10, 0, 0, 0};
    QString titleText_ = QStringLiteral("TITLE");
    PrintFont prnFont_;
};
