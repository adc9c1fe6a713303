// Printing from the main window: Print, Print Setup, Print Cansel and Print End go to the print
// session; the page indicator is the main window's own.
#include "print/print_form.h"
#include "shell/application.h"
#include "shell/main_form.h"
#include "ui_main.h"

// Print and Print Setup each have both a menu item and a button bound to the same handler; Cancel
// and End are menu items only.
void TForm1::connectPrinting() {
    connectCommand(ui->Print1, &QAction::triggered, &TForm1::PrintPicture);
    connectCommand(ui->Button5, &QPushButton::clicked, &TForm1::PrintPicture);
    connectCommand(ui->PrnSetup1, &QAction::triggered, &TForm1::ShowPrinterSetup);
    connectCommand(ui->Button7, &QPushButton::clicked, &TForm1::ShowPrinterSetup);
    connectCommand(ui->Printcansel1, &QAction::triggered, &TForm1::Printcansel1Click);
    connectCommand(ui->PrintEndE1, &QAction::triggered, &TForm1::PrintEndE1Click);
}

// The label reads "P" followed by Form3's page count, such as "P3", shown in red while any pages
// wait; at zero it takes the window's own text colour again.
void TForm1::UpdatePageIndicator() {
    const int pages = windows_->Form3->pageCount();
    ui->Label2->setText(QStringLiteral("P") + QString::number(pages));
    QPalette colours = ui->Label2->palette();
    colours.setColor(QPalette::WindowText, pages != 0 ? QColor(Qt::red) : palette().color(QPalette::WindowText));
    ui->Label2->setPalette(colours);
}

// What is printed is the working picture as it stands now.
void TForm1::PrintPicture() { print_->print(WorkingImage()); }
void TForm1::ShowPrinterSetup() { print_->showPrinterSetup(); }
void TForm1::Printcansel1Click() { print_->cancel(); }
void TForm1::PrintEndE1Click() { print_->end(); }

// The folders are moved on, so the print session takes them over.
void TForm1::offerLeftPages(std::vector<std::unique_ptr<qav::print::DocumentFolder>> left) {
    print_->offerLeftPages(std::move(left));
}
