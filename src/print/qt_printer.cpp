#include "print/qt_printer.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <algorithm>
#include <utility>
#include <vector>

#include "image/error.h"
#include "image/file_io.h"
#include "platform/platform.h"
#include "platform/text_codec.h"
#include "print/cups_job.h"
#include "print/pdf_join.h"

namespace {
constexpr int kPdfResolution = 600;
// The print engine's property that holds the CUPS options its setup chose (Qt's own key for them).
constexpr int kCupsOptionsProperty = 0xfe00;
const QString kReplaceQuestion = QStringLiteral("The file already exists. Replace it?");

// The CUPS options the setup chose, as Qt keeps them for its own CUPS jobs (name, value, name,
// value ...): the page set, pages per sheet, banners and more.
qav::print::CupsOptions setupCupsOptions(const QPrinter& printer) {
    const QStringList list =
        printer.printEngine()->property(QPrintEngine::PrintEnginePropertyKey(kCupsOptionsProperty)).toStringList();
    qav::print::CupsOptions options;
    for (qsizetype i = 0; i + 1 < list.size(); i += 2)
        options.emplace_back(list[i].toStdString(), list[i + 1].toStdString());
    return options;
}

// The setup's choices as the options of a CUPS job. The pages already have their paper and
// orientation; the paper is named so that the queue takes the right sheet.
qav::print::CupsOptions cupsOptions(const QPrinter& printer, const PageFormat& format) {
    qav::print::CupsOptions options;
    const QPageSize size = format.layout.pageSize();
    if (size.isValid() && size.id() != QPageSize::Custom) options.emplace_back("media", size.key().toStdString());
    if (printer.copyCount() > 1) options.emplace_back("copies", std::to_string(printer.copyCount()));
    if (printer.colorMode() == QPrinter::GrayScale) options.emplace_back("print-color-mode", "monochrome");
    switch (printer.duplex()) {
        case QPrinter::DuplexLongSide: options.emplace_back("sides", "two-sided-long-edge"); break;
        case QPrinter::DuplexShortSide: options.emplace_back("sides", "two-sided-short-edge"); break;
        case QPrinter::DuplexNone: options.emplace_back("sides", "one-sided"); break;
        case QPrinter::DuplexAuto: break;  // the queue's own default
    }
    // What else the setup chose (pages per sheet, banners ...); the pages sent are chosen here.
    for (const auto& chosen : setupCupsOptions(printer))
        if (chosen.first != "page-ranges" && chosen.first != "page-set" && chosen.first != "copies" &&
            std::none_of(options.begin(), options.end(),
                         [&](const auto& option) { return option.first == chosen.first; }))
            options.push_back(chosen);
    return options;
}

// The pages the setup's page range and page set choose, in their order (reversed when it says last
// page first). Throws when they are none, so that nothing is taken for printed that was not.
std::vector<std::string> chosenPages(const QPrinter& printer, const std::vector<std::string>& pages) {
    const bool ranged = printer.printRange() == QPrinter::PageRange && !printer.pageRanges().isEmpty();
    const QPageRanges ranges = printer.pageRanges();
    std::string set = "all";  // or odd, or even
    for (const auto& [name, value] : setupCupsOptions(printer))
        if (name == "page-set") set = value;
    std::vector<std::string> chosen;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const int n = int(i + 1);
        if ((!ranged || ranges.contains(n)) && (set != "odd" || n % 2 == 1) && (set != "even" || n % 2 == 0))
            chosen.push_back(pages[i]);
    }
    if (printer.pageOrder() == QPrinter::LastPageFirst) std::reverse(chosen.begin(), chosen.end());
    if (chosen.empty())
        throw qav::Error("The pages chosen in the printer setup (" +
                         (ranged ? "page range " + ranges.toString().toStdString() + ", " : std::string()) + set +
                         " pages) are none of the " + std::to_string(pages.size()) +
                         (pages.size() == 1 ? " kept page." : " kept pages."));
    return chosen;
}

// Counts the bytes that go through a sink.
qav::print::PdfSink counted(const qav::print::PdfSink& sink, qint64 total, const Printer::Progress& progress) {
    return [&sink, total, &progress, done = qint64(0)](std::span<const std::uint8_t> bytes) mutable {
        sink(bytes);
        done += qint64(bytes.size());
        if (progress) progress(std::min(done, total), total);
    };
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
    // The range and the copies apply to the pages of each document as it is handed over.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setMinMax(1, 9999);
    // Not offered: the free-form page box, which refuses valid ranges in this Qt. The range goes by
    // its from and to boxes.
    for (const char* name : {"pagesRadioButton", "pagesLineEdit"})
        if (auto* control = dialog.findChild<QWidget*>(QLatin1String(name))) control->hide();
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

QString QtPrinter::name() { return printsToPdf() ? QStringLiteral("PDF file") : printer_->printerName(); }

QString QtPrinter::handOver(const std::vector<std::string>& pages, const PageFormat& format, const QString& title,
                            const Progress& progress) {
    const std::vector<std::string> chosen = chosenPages(*printer_, pages);
    if (!printsToPdf()) {
        const std::string queue = printer_->printerName().toStdString();
        const qint64 total = qav::print::totalFileSize(chosen);
        const qav::print::CupsJob job = qav::print::sendToCups(
            queue, title.toStdString(), cupsOptions(*printer_, format),
            [&](const qav::print::PdfSink& sink) { qav::print::joinPdfFiles(chosen, counted(sink, total, progress)); });
        if (progress) progress(total, total);
        if (!job.waits) return {};
        std::string note = "The job was sent to the printer " + queue + " and waits until the printer is resumed";
        if (!job.printerMessage.empty()) {
            std::string said = qav::print::sentence(job.printerMessage);
            said.pop_back();
            note += ": " + said;
        }
        return QString::fromStdString(qav::print::sentence(note));
    }
    // A file has no copies of its own: it holds the pages as many times as the setup asks for.
    std::vector<std::string> copies;
    for (int copy = 0; copy < std::max(printer_->copyCount(), 1); ++copy)
        copies.insert(copies.end(), chosen.begin(), chosen.end());
    // Whatever happens, the next document, or the next try of this one, settles where it goes.
    const QString target = std::exchange(documentFileName_, QString());
    try {
        const qint64 total = qav::print::totalFileSize(copies);
        qav::writeFileAtomically(toNativePath(target), [&](const qav::ByteSink& sink) {
            qav::print::joinPdfFiles(copies, counted(sink, total, progress));
        });
        if (progress) progress(total, total);
    } catch (...) {
        failedFileName_ = target;
        throw;
    }
    return {};
}
