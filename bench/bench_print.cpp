// Printing a 6000 x 4000 photo: a Print into the open document, Print End of ten such pages to a PDF
// file, memory and disk while ten pages are kept, and the layout window's preview. Run offscreen; the
// kept document and the PDF go to a temporary folder.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fstream>
#include <string>

#include "image/file_io.h"
#include "photo.h"
#include "platform/text_codec.h"
#include "print/pages_form.h"
#include "print/print_form.h"
#include "print/print_job.h"
#include "print/qt_printer.h"
#include "shell/application.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

// Resident memory and its peak, in MiB.
double statusMiB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::string(key).size())) / 1024.0;
    return 0;
}

// Starts a new peak: the kernel forgets the high-water mark of resident memory.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Prints go to a PDF file in dir, the kept document to dir's cache folder; both are put back after.
class PdfOutput {
public:
    explicit PdfOutput(const QTemporaryDir& dir) : pdf_(dir.filePath(QStringLiteral("out.pdf"))) {
        qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8());
        auto printer = std::make_unique<QtPrinter>(QtPrinter::Output::Pdf);
        printer->setPdfFileName(pdf_);
        previous_ = setPrinter(std::move(printer));
    }
    ~PdfOutput() {
        setPrinter(std::move(previous_));
        qunsetenv("XDG_CACHE_HOME");
    }
    const QString& pdf() const { return pdf_; }

private:
    QString pdf_;
    std::unique_ptr<Printer> previous_;
};

// The photo at 100 %, from the top-left corner of an A4 page at 600 dpi.
qav::print::PageLayout photoPage() {
    qav::print::LayoutTexts layout;
    layout.paperWidth = "4960";
    layout.paperHeight = "7016";
    layout.printWidth = std::to_string(kWidth);
    layout.printHeight = std::to_string(kHeight);
    layout.printerDpi = "600";
    return qav::print::printedLayout(layout, kWidth, kHeight, {}).page;
}

// The photo printed into a fresh document whose pages are kept in dir's cache and end in dir's PDF.
struct PhotoPrint {
    QTemporaryDir dir;
    PdfOutput output{dir};
    const qav::Picture& picture = qavtest::photo24M();
    const qav::print::PageLayout page = photoPage();

    void addPages(PrintJob& job, int count) const {
        for (int i = 0; i < count; ++i) job.addPage(page, PageTexts{}, picture);
    }
};

// One Print: the photo drawn into an open document.
void BM_PrintIntoOpenDocument(benchmark::State& state) {
    const PhotoPrint print;
    PrintJob job;
    job.settleDestination(nullptr);
    for (auto _ : state) print.addPages(job, 1);
    job.cancel();
}
BENCHMARK(BM_PrintIntoOpenDocument)->Unit(benchmark::kMillisecond)->Iterations(5);

// Ten Prints kept open, then Print End to a PDF file: the memory and disk the kept pages take, and
// the time Print End needs beyond writing the file (the same bytes written through the same safe
// writer, timed on their own).
void BM_PrintEndOfTenPages(benchmark::State& state) {
    const PhotoPrint print;
    const QTemporaryDir& dir = print.dir;
    double keptMB = 0, growthMiB = 0, endSeconds = 0, writeSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PrintJob job;
        job.settleDestination(nullptr);
        const double before = statusMiB("VmRSS:");
        resetPeak();
        print.addPages(job, 10);
        growthMiB = statusMiB("VmHWM:") - before;
        keptMB = 0;
        for (const QFileInfo& folder :
             QDir(dir.filePath(QStringLiteral("cache/qavprint"))).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QFileInfo& file : QDir(folder.filePath()).entryInfoList(QDir::Files))
                keptMB += double(file.size()) / 1e6;
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        job.readyToEnd(nullptr);
        job.end();
        endSeconds = double(timer.nsecsElapsed()) / 1e9;
        state.PauseTiming();
        // The file alone: the PDF's bytes through the safe writer to a second name.
        const std::vector<std::uint8_t> bytes = qav::readFileBytes(toNativePath(print.output.pdf()));
        timer.restart();
        qav::writeFileAtomically(toNativePath(dir.filePath(QStringLiteral("copy.pdf"))), bytes);
        writeSeconds = double(timer.nsecsElapsed()) / 1e9;
        state.ResumeTiming();
    }
    state.counters["kept_MB"] = keptMB;
    state.counters["kept_growth_MiB"] = growthMiB;
    state.counters["picture_MiB"] = double(print.picture.byteCount()) / (1 << 20);
    state.counters["end_s"] = endSeconds;
    state.counters["file_write_s"] = writeSeconds;
    state.counters["end_beyond_write_s"] = endSeconds - writeSeconds;
    state.counters["pdf_MB"] = double(QFileInfo(print.output.pdf()).size()) / 1e6;
}
BENCHMARK(BM_PrintEndOfTenPages)->Unit(benchmark::kMillisecond)->Iterations(1);

// The kept-pages window with ten pages of the photo: their thumbnails rendered from the pages.
void BM_ThumbnailsOfTenKeptPages(benchmark::State& state) {
    const PhotoPrint print;
    PrintJob job;
    job.settleDestination(nullptr);
    print.addPages(job, 10);
    PagesForm pages;
    pages.setSource({[&job] { return job.pages(); }, {}});
    for (auto _ : state) pages.FormShow();
    job.cancel();
}
BENCHMARK(BM_ThumbnailsOfTenKeptPages)->Unit(benchmark::kMillisecond)->Iterations(3);

// The layout window's preview with the 24-megapixel picture, title and text on.
void BM_UpdatePreview(benchmark::State& state) {
    qav::Document document;
    document.WorkingImage() = qavtest::photo24M();
    TForm3 layout(document);
    layout.setPrinterFigures(4960, 7016, 600);
    for (const char* shown : {"CheckBox1", "CheckBox2"})  // title and box
        layout.findChild<QCheckBox*>(QString::fromLatin1(shown))->setChecked(true);
    for (auto _ : state) layout.UpdatePreview();
}
BENCHMARK(BM_UpdatePreview)->Unit(benchmark::kMillisecond);

}  // namespace
