#pragma once
// TForm6, the text edit window: the text block printed with the page, its font and line spacing.
#include <QDialog>
#include <QStringList>
#include <memory>

#include "platform/print_font.h"

namespace Ui {
class TForm6;
}

class TForm6 : public QDialog {
    Q_OBJECT
public:
    explicit TForm6(QWidget* parent = nullptr);
    ~TForm6() override;

    const PrintFont& editFont() const { return EditFont; }  // EditFont, the text block font
    void setEditFont(const PrintFont& font) { EditFont = font; }
    QString lineGapText() const;  // Edit1, next to "LinesSpace[%]"
    void setLineGapText(const QString& text);

    // The lines as the box shows them, wrapped at its width; a last empty line is not counted.
    QStringList textLines() const;

    void Button2Click();  // "&FONT"

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TForm6> ui;
    PrintFont EditFont;
};
