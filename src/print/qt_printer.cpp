#include "print/qt_printer.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <fstream>
#include <utility>
#include <vector>

#include "image/error.h"
#include "image/file_io.h"
#include "platform/platform.h"
#include "platform/text_codec.h"
#include "print/cups_job.h"

namespace {
constexpr int kPdfResolution = 600;
const QString kReplaceQuestion = QStringLiteral("The file already exists. Replace it?");

// The setup's choices as the options of a CUPS job. The page itself already has its paper and
// orientation; the paper is named so that the queue takes the right sheet.
qav::print::CupsOptions cupsOptions(const QPrinter& printer) {
    qav::print::CupsOptions options;
    const QPageSize size = printer.pageLayout().pageSize();
    if (size.isValid() && size.id() != QPageSize::Custom) options.emplace_back("media", size.key().toStdString());
    if (printer.copyCount() > 1) options.emplace_back("copies", std::to_string(printer.copyCount()));
    switch (printer.duplex()) {
        case QPrinter::DuplexLongSide: options.emplace_back("sides", "two-sided-long-edge"); break;
        case QPrinter::DuplexShortSide: options.emplace_back("sides", "two-sided-short-edge"); break;
        case QPrinter::DuplexNone: options.emplace_back("sides", "one-sided"); break;
        case QPrinter::DuplexAuto: break;  // the queue's own default
    }
    return options;
}

// Copies the finished document to the chosen file through the safe writer: a failure leaves what
// was there untouched.
void writePdfFile(const QString& from, const QString& to, const Printer::Progress& progress) {
    const std::string source = toNativePath(from);
    std::ifstream in(source, std::ios::binary | std::ios::ate);
    if (!in) throw qav::Error("Cannot read " + source + ".");
    const qint64 total = in.tellg();
    in.seekg(0);
    qav::writeFileAtomically(toNativePath(to), [&](const qav::ByteSink& sink) {
        std::vector<std::uint8_t> buffer(std::size_t(1) << 20);
        qint64 done = 0;
        while (done < total) {
            in.read(reinterpret_cast<char*>(buffer.data()), std::streamsize(buffer.size()));
            const std::streamsize got = in.gcount();
            if (got <= 0) throw qav::Error("Cannot read " + source + ".");
            sink(std::span(buffer.data(), std::size_t(got)));
            done += got;
            if (progress) progress(done, total);
        }
    });
}
}  // namespace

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

PageFormat QtPrinter::pageFormat() {
    PageFormat format;
    format.dotsPerInch = printer_->resolution();
    format.layout = printer_->pageLayout();
    // A full-page printer draws from the sheet's corner.
    if (printer_->fullPage()) format.layout.setMargins(QMarginsF(0, 0, 0, 0));
    return format;
}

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

bool QtPrinter::chooseDestination(QWidget* parent, bool newDocument) {
    if (newDocument) {
        documentFileName_.clear();
        failedFileName_.clear();
    }
    if (!printsToPdf() || !documentFileName_.isEmpty()) return true;
    Platform::SaveRequest request{QString(), QStringLiteral("QavPrint.pdf"), QStringLiteral("PDF file|*.pdf"),
                                  QStringLiteral("pdf")};
    if (!failedFileName_.isEmpty()) {
        // The name that could not be written is offered again, to be changed.
        QFileInfo info(failedFileName_);
        request.folder = info.absolutePath();
        request.fileName = info.fileName();
    } else if (!setupFileName_.isEmpty()) {
        // The setup's file is replaced only with the person's word, as a file chosen here would be.
        if (!QFileInfo::exists(setupFileName_) ||
            platform().messageBox(parent, kReplaceQuestion, QStringLiteral("Print"),
                                  QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
            documentFileName_ = setupFileName_;
            return true;
        }
        QFileInfo info(setupFileName_);
        request.folder = info.absolutePath();
        request.fileName = info.fileName();
    }
    auto chosen = askSavePath(parent, request, kReplaceQuestion, QStringLiteral("Print"), QMessageBox::Yes);
    if (!chosen) return false;
    documentFileName_ = *chosen;
    return true;
}

void QtPrinter::handOver(const QString& pdfPath, const QString& title, const Progress& progress) {
    if (!printsToPdf()) {
        qav::print::sendToCups(printer_->printerName().toStdString(), toNativePath(pdfPath), title.toStdString(),
                               cupsOptions(*printer_), progress);
        return;
    }
    // Whatever happens, the next document, or the next try of this one, settles where it goes.
    const QString target = std::exchange(documentFileName_, QString());
    try {
        writePdfFile(pdfPath, target, progress);
    } catch (...) {
        failedFileName_ = target;
        throw;
    }
}
