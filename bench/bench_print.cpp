// Printing a 6000 x 4000 picture: a page into a PDF file, a kept-open document of ten pages, and the
// layout window's preview. Run offscreen; the PDF goes to a temporary folder.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fstream>
#include <string>

#include "platform/platform.h"
#include "print/print_form.h"
#include "print/print_job.h"
#include "print/qt_printer.h"
#include "shell/application.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

// A photo-like picture: smooth gradients with some texture, so compression has real work to do.
qav::Picture photo() {
    qav::Picture p(kWidth, kHeight, qav::PixelFormat::Bit24);
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* row = p.row(y);
        for (int x = 0; x < kWidth; ++x) {
            row[x * 3] = std::uint8_t(x * 255 / kWidth);
            row[x * 3 + 1] = std::uint8_t(y * 255 / kHeight);
            row[x * 3 + 2] = std::uint8_t((x ^ y) & 0x3F);
        }
    }
    return p;
}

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

QtPrinter* pdfPrinter(benchmark::State& state, const QString& path) {
    auto* printer = dynamic_cast<QtPrinter*>(&platform().printer());
    if (!printer || !printer->printsToPdf()) {
        state.SkipWithError("the system has a printer; these figures are measured with PDF output");
        return nullptr;
    }
    printer->setPdfFileName(path);
    return printer;
}

// A 6000 x 4000 picture at 100 % filling a page, printed into a PDF file.
void BM_PrintPageToPdf(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.pdf"));
    if (!pdfPrinter(state, path)) return;
    const qav::Picture picture = photo();
    qav::print::LayoutTexts layout;
    layout.printWidth = std::to_string(kWidth);
    layout.printHeight = std::to_string(kHeight);
    layout.printerDpi = "600";
    const qav::print::PrintedPage page = qav::print::printedLayout(layout, kWidth, kHeight, {});
    for (auto _ : state) {
        PrintJob job;
        job.begin(nullptr);
        job.addPage(page.page, PageTexts{}, picture);
        job.end();
    }
    state.counters["pdf_MB"] = double(QFileInfo(path).size()) / 1e6;
    state.counters["raw_MB"] = double(kWidth) * kHeight * 3 / 1e6;
}
BENCHMARK(BM_PrintPageToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

// Ten pages of the picture kept open, then printed as one job: how much the program's memory grows
// beyond the picture it already holds, and whether a cancelled document leaves files behind.
void BM_KeptOpenDocument(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ten.pdf"));
    if (!pdfPrinter(state, path)) return;
    const qav::Picture picture = photo();
    qav::print::LayoutTexts layout;
    layout.printWidth = std::to_string(kWidth);
    layout.printHeight = std::to_string(kHeight);
    const qav::print::PrintedPage page = qav::print::printedLayout(layout, kWidth, kHeight, {});
    double openGrowth = 0, printGrowth = 0;
    bool leftovers = false;
    for (auto _ : state) {
        const double before = statusMiB("VmRSS:");
        resetPeak();
        {
            PrintJob cancelled;
            cancelled.begin(nullptr);
            for (int i = 0; i < 10; ++i) cancelled.addPage(page.page, PageTexts{}, picture);
            openGrowth = statusMiB("VmHWM:") - before;
            cancelled.cancel();
        }
        leftovers =
            QFileInfo::exists(path) || !QDir(QDir::tempPath()).entryList({"qavprint-document-*"}, QDir::Dirs).isEmpty();
        PrintJob job;
        job.begin(nullptr);
        for (int i = 0; i < 10; ++i) job.addPage(page.page, PageTexts{}, picture);
        const double resident = statusMiB("VmRSS:");
        resetPeak();
        job.end();
        printGrowth = statusMiB("VmHWM:") - resident;
    }
    state.counters["open_growth_MiB"] = openGrowth;
    state.counters["print_peak_growth_MiB"] = printGrowth;
    state.counters["picture_MiB"] = double(picture.byteCount()) / (1 << 20);
    state.counters["cancel_leftovers"] = leftovers ? 1 : 0;
    state.counters["pdf_MB"] = double(QFileInfo(path).size()) / 1e6;
}
BENCHMARK(BM_KeptOpenDocument)->Unit(benchmark::kMillisecond)->Iterations(1);

// The layout window's preview with the 24-megapixel picture, title and text on.
void BM_UpdatePreview(benchmark::State& state) {
    TForm3 layout;
    const qav::Picture picture = photo();
    layout.setSources([&picture]() -> const qav::Picture& { return picture; }, nullptr);
    layout.setPrinterFigures(4960, 7016, 600);
    layout.ui.CheckBox1->setChecked(true);
    layout.ui.CheckBox2->setChecked(true);
    for (auto _ : state) layout.UpdatePreview();
}
BENCHMARK(BM_UpdatePreview)->Unit(benchmark::kMillisecond);

}  // namespace
