// Printing from the main window: Print, Print Setup, Print Cansel, Print End and the page indicator.
#include <QCoreApplication>
#include <QScopeGuard>

#include "print/mess_form.h"
#include "print/print_form.h"
#include "print/print_job.h"
#include "shell/application.h"
#include "shell/main_form.h"

void TForm1::connectPrinting() {
    connectCommand(ui.Print1, &QAction::triggered, &TForm1::PrintPicture);
    connectCommand(ui.Button5, &QPushButton::clicked, &TForm1::PrintPicture);
    connectCommand(ui.PrnSetup1, &QAction::triggered, &TForm1::ShowPrinterSetup);
    connectCommand(ui.Button7, &QPushButton::clicked, &TForm1::ShowPrinterSetup);
    connectCommand(ui.Printcansel1, &QAction::triggered, &TForm1::Printcansel1Click);
    connectCommand(ui.PrintEndE1, &QAction::triggered, &TForm1::PrintEndE1Click);
}

void TForm1::UpdatePageIndicator() {
    const int pages = windows_->Form3->pageCount();
    ui.Label2->setText(QStringLiteral("P") + QString::number(pages));
    QPalette colours = ui.Label2->palette();
    colours.setColor(QPalette::WindowText, pages != 0 ? QColor(Qt::red) : palette().color(QPalette::WindowText));
    ui.Label2->setPalette(colours);
}

void TForm1::PrintPicture() {
    TForm3& layout = *windows_->Form3;
    Printer& printer = platform().printer();
    const QSize paper = printer.printableDots();
    layout.setPrinterFigures(paper.width(), paper.height(), printer.dotsPerInch());

    layout.FormShow();
    const int answer = platform().showModal(&layout);
    auto indicator = qScopeGuard([this] { UpdatePageIndicator(); });
    if (answer != QDialog::Accepted) {
        if (layout.pageCount() >= 1) layout.setPageCount(layout.pageCount() - 1);
        return;
    }

    const qav::Picture& picture = WorkingImage();
    const qav::print::PrintedPage printed =
        printedLayout(layout.layoutTexts(), picture.width(), picture.height(), layout.fontSizes());
    setStatus(QString::fromStdString(printed.statusText));

    // Whatever fails below, the counter shows the pages the open document really holds.
    auto consistent = qScopeGuard([&] { layout.setPageCount(printJob_->pageCount()); });
    // A new document may first ask where its PDF file goes, before the notice says it is printing.
    if (!printJob_->isOpen() && !printJob_->begin(this)) {
        setStatus(QStringLiteral("Print Cansel!"));  // no file was chosen for the document
        return;
    }

    TForm5& notice = *windows_->Form5;
    notice.show();
    QCoreApplication::processEvents();
    auto closeNotice = qScopeGuard([&notice] { notice.hide(); });
    try {
        printJob_->addPage(printed.page, layout.pageTexts(), picture);
    } catch (...) {
        if (printJob_->pageCount() == 0) printJob_->cancel();
        throw;
    }
    if (layout.pageContinue()) {
        setStatus(QStringLiteral("Add print page !"));
    } else {
        printJob_->end();
        setStatus(QStringLiteral("Print Complete!"));
    }
}

void TForm1::Printcansel1Click() {
    TForm3& layout = *windows_->Form3;
    if (layout.pageCount() < 1) return;
    printJob_->cancel();
    layout.setPageCount(0);
    setStatus(QStringLiteral("Print Cansel!"));
    UpdatePageIndicator();
}

void TForm1::PrintEndE1Click() {
    TForm3& layout = *windows_->Form3;
    if (layout.pageCount() < 1) return;
    auto consistent = qScopeGuard([&] {
        layout.setPageCount(printJob_->pageCount());
        UpdatePageIndicator();
    });
    printJob_->end();
    setStatus(QStringLiteral("Print Complete!"));
}

void TForm1::ShowPrinterSetup() {
    if (windows_->Form3->pageCount() != 0) {
        platform().messageBox(this, QStringLiteral("Now printing. Can't setup!"), kApplicationTitle, QMessageBox::Ok,
                              QMessageBox::Information);
        return;
    }
    platform().printer().setup(this);
}
