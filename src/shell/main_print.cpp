// Printing from the main window: Print, Print Setup, Print Cansel, Print End and the page indicator.
#include <QCoreApplication>
#include <QScopeGuard>

#include "print/mess_form.h"
#include "print/print_form.h"
#include "print/print_job.h"
#include "print/printer.h"
#include "shell/application.h"
#include "shell/main_form.h"
#include "ui_main.h"

void TForm1::connectPrinting() {
    connectCommand(ui->Print1, &QAction::triggered, &TForm1::PrintPicture);
    connectCommand(ui->Button5, &QPushButton::clicked, &TForm1::PrintPicture);
    connectCommand(ui->PrnSetup1, &QAction::triggered, &TForm1::ShowPrinterSetup);
    connectCommand(ui->Button7, &QPushButton::clicked, &TForm1::ShowPrinterSetup);
    connectCommand(ui->Printcansel1, &QAction::triggered, &TForm1::Printcansel1Click);
    connectCommand(ui->PrintEndE1, &QAction::triggered, &TForm1::PrintEndE1Click);
}

void TForm1::UpdatePageIndicator() {
    const int pages = windows_->Form3->pageCount();
    ui->Label2->setText(QStringLiteral("P") + QString::number(pages));
    QPalette colours = ui->Label2->palette();
    colours.setColor(QPalette::WindowText, pages != 0 ? QColor(Qt::red) : palette().color(QPalette::WindowText));
    ui->Label2->setPalette(colours);
}

void TForm1::PrintPicture() {
    if (handingOver_) return;
    TForm3& layout = *windows_->Form3;
    const PageFormat format = printJob_->pageFormat();
    const QSize paper = format.printableDots();
    layout.setPrinterFigures(paper.width(), paper.height(), format.dotsPerInch);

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
    if (!printJob_->destinationSettled() && !printJob_->settleDestination(this)) {
        setStatus(QStringLiteral("Print Cansel!"));  // no file was chosen for the document
        return;
    }

    {
        TForm5& notice = *windows_->Form5;
        notice.show();
        QCoreApplication::processEvents();
        auto closeNotice = qScopeGuard([&notice] { notice.hide(); });
        printJob_->addPage(printed.page, layout.pageTexts(), picture);
    }
    if (layout.pageContinue())
        setStatus(QStringLiteral("Add print page !"));
    else
        endPrintDocument();
}

bool TForm1::endPrintDocument() {
    TForm3& layout = *windows_->Form3;
    auto consistent = qScopeGuard([&] {
        layout.setPageCount(printJob_->pageCount());
        UpdatePageIndicator();
    });
    if (!printJob_->readyToEnd(this)) return false;
    // The notice stays up and the bar counts the pages while the document goes to the printer. Only
    // painting happens meanwhile: no command may run inside the hand-over.
    const int pages = printJob_->pageCount();
    TForm5& notice = *windows_->Form5;
    handingOver_ = true;
    notice.show();
    setProgressMax(pages);
    setProgress(0);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    auto done = qScopeGuard([&] {
        notice.hide();
        setProgress(0);
        handingOver_ = false;
    });
    const QString note = printJob_->end([&](qint64 sent, qint64 total) {
        setProgress(int(total > 0 ? sent * pages / total : pages));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    if (note.isEmpty()) {
        setStatus(QStringLiteral("Print Complete!"));
    } else {
        // Handed over, but not printed yet: said in words, never as complete.
        setStatus(note);
        platform().messageBox(this, note, kApplicationTitle, QMessageBox::Ok, QMessageBox::Information);
    }
    return true;
}

void TForm1::Printcansel1Click() {
    TForm3& layout = *windows_->Form3;
    if (layout.pageCount() < 1 || handingOver_) return;
    printJob_->cancel();
    layout.setPageCount(0);
    setStatus(QStringLiteral("Print Cansel!"));
    UpdatePageIndicator();
}

void TForm1::PrintEndE1Click() {
    if (windows_->Form3->pageCount() < 1 || handingOver_) return;
    endPrintDocument();
}

bool TForm1::keptPagesAllowClose() {
    if (handingOver_) return false;
    const int pages = printJob_->pageCount();
    if (pages == 0) return true;
    const QString question =
        pages == 1
            ? QStringLiteral("1 page is kept for printing. Print it before closing?")
            : QString::number(pages) + QStringLiteral(" pages are kept for printing. Print them before closing?");
    switch (platform().messageBox(this, question, kApplicationTitle,
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Question)) {
        case QMessageBox::Yes: {
            bool printed = false;
            guarded(this, [&] { printed = endPrintDocument(); });
            return printed;  // a failure was shown, and the pages stay
        }
        case QMessageBox::No: Printcansel1Click(); return true;
        default: return false;
    }
}

// With pages kept, the setup chooses where they go at Print End (they keep their paper and layout),
// so that a printer that is gone or busy does not hold them.
void TForm1::ShowPrinterSetup() {
    if (handingOver_) return;
    printer().setup(this);
    if (printJob_->isOpen()) printJob_->printerChanged();
}

void TForm1::offerLeftPages(std::vector<std::unique_ptr<qav::print::DocumentFolder>> left) {
    int pages = 0;
    for (const auto& folder : left) pages += int(folder->pages().size());
    if (pages == 0) return;
    const QString question =
        pages == 1 ? QStringLiteral("1 page kept for printing from an earlier run. Keep it for printing?")
                   : QString::number(pages) +
                         QStringLiteral(" pages kept for printing from an earlier run. Keep them for printing?");
    if (platform().messageBox(this, question, kApplicationTitle, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::Question) != QMessageBox::Yes)
        return;  // the folders go with left
    printJob_->takeOver(std::move(left));
    windows_->Form3->setPageCount(printJob_->pageCount());
    UpdatePageIndicator();
}
