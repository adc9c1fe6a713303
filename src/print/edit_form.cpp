#include "print/edit_form.h"

#include <QTextBlock>
#include <QTextLayout>

#include "platform/platform.h"
#include "platform/text_codec.h"
#include "ui_edit.h"
#include "widgets/widgets.h"

TForm6::TForm6(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TForm6>()) {
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(373, 290);
    centreOnScreen(this);
    // The line spacing is kept in the settings file, in its code page; the text box keeps to the same
    // characters as the title does.
    acceptOnlyCp932(ui->Edit1);
    connect(ui->Button1, &QPushButton::clicked, this, &QDialog::accept);
    connectGuarded(ui->Button2, &QPushButton::clicked, this, &TForm6::Button2Click);
}

TForm6::~TForm6() = default;

void TForm6::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ui->Memo1->setFocus();  // typing goes into the text, not to the default button
}

QString TForm6::lineGapText() const { return ui->Edit1->text(); }
void TForm6::setLineGapText(const QString& text) { ui->Edit1->setText(text); }

void TForm6::Button2Click() {
    PrintFont font = EditFont;
    if (platform().fontDialog(this, font)) EditFont = font;
}

QStringList TForm6::textLines() const {
    QStringList lines;
    const QTextDocument* document = ui->Memo1->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        const QTextLayout* layout = block.layout();
        // A block that was never laid out (the box not shown since the text was set) is one line.
        if (!layout || layout->lineCount() == 0) {
            lines << text;
            continue;
        }
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            lines << text.mid(line.textStart(), line.textLength());
        }
    }
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}
