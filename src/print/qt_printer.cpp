#include "print/qt_printer.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>

#include "image/error.h"

namespace {
constexpr int kPdfResolution = 600;
}

QtPrinter::QtPrinter(Output output) : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    if (output == Output::Pdf || QPrinterInfo::availablePrinterNames().isEmpty()) {
        // A PDF sheet is all printable: A4 at 600 dots per inch, no margins.
        printer_->setOutputFormat(QPrinter::PdfFormat);
        printer_->setResolution(kPdfResolution);
        printer_->setPageSize(QPageSize(QPageSize::A4));
        printer_->setFullPage(true);
        printer_->setPageMargins(QMarginsF(0, 0, 0, 0));
    }
}

QtPrinter::~QtPrinter() = default;

bool QtPrinter::printsToPdf() const { return printer_->outputFormat() == QPrinter::PdfFormat; }

QSize QtPrinter::printableDots() { return {printer_->width(), printer_->height()}; }

int QtPrinter::dotsPerInch() { return printer_->logicalDpiY(); }

void QtPrinter::setup(QWidget* parent) {
    QPrintDialog dialog(printer_.get(), parent);
    dialog.setWindowTitle(QStringLiteral("Print Setup"));
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, false);
    // The dialog chooses; nothing is printed when it closes.
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) ok->setText(QStringLiteral("&OK"));
    if (dialog.exec() != QDialog::Accepted) return;
    setupFileName_ = printsToPdf() ? printer_->outputFileName() : QString();
}

bool QtPrinter::beginDocument(QWidget* parent) {
    documentFileName_.clear();
    if (!printsToPdf()) return true;
    if (!setupFileName_.isEmpty()) {
        documentFileName_ = setupFileName_;
        return true;
    }
    Platform::SaveRequest request{QString(), QStringLiteral("QavPrint.pdf"), QStringLiteral("PDF file|*.pdf"),
                                  QStringLiteral("pdf")};
    auto chosen = askSavePath(parent, request, QStringLiteral("The file already exists. Replace it?"),
                              QStringLiteral("Print"), QMessageBox::Yes);
    if (!chosen) return false;
    documentFileName_ = *chosen;
    return true;
}

void QtPrinter::printDocument(const QString& title, int pages, const PageDrawer& draw) {
    printer_->setDocName(title);
    const bool pdf = printsToPdf();
    if (pdf) printer_->setOutputFileName(documentFileName_);
    auto failed = [&](const char* what) {
        if (pdf) QFile::remove(documentFileName_);  // no half-written file is left
        return qav::Error(std::string("The printer ") + what + ".");
    };
    QPainter painter;
    if (!painter.begin(printer_.get())) throw failed("could not be started");
    try {
        const QSize surface = printableDots();
        for (int page = 0; page < pages; ++page) {
            if (page > 0 && !printer_->newPage()) throw failed("refused a new page");
            draw(painter, surface, page);
        }
    } catch (...) {
        printer_->abort();
        painter.end();
        if (pdf) QFile::remove(documentFileName_);
        throw;
    }
    if (!painter.end()) throw failed("could not finish the document");
    documentFileName_.clear();
}
