#pragma once
// TForm6, the text edit window. For now it only keeps the values that other windows read and write;
// its controls come with the print layout.
#include <QDialog>

#include "print/print_font.h"
#include "ui_edit.h"

class TForm6 : public QDialog {
public:
    explicit TForm6(QWidget* parent = nullptr) : QDialog(parent) { ui.setupUi(this); }
    Ui::TForm6 ui;

    const PrintFont& editFont() const { return editFont_; }
    void setEditFont(const PrintFont& font) { editFont_ = font; }
    QString lineGapText() const { return lineGapText_; }
    void setLineGapText(const QString& text) { lineGapText_ = text; }

private:
    PrintFont editFont_;
    QString lineGapText_ = QStringLiteral("0");
};
