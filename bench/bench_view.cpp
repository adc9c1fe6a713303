// Drawing the picture view and changing the zoom on a 6000 x 4000 picture, offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <cstdio>

#include "adjust/filters.h"
#include "bench_reference.h"
#include "photo.h"
#include "shell/application.h"
#include "shell/picture_view.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;
const QSize kScreen(1280, 800);

void fill(qav::Picture& p) {
    for (int y = 0; y < p.height(); ++y) {
        std::uint8_t* row = p.row(y);
        for (std::size_t i = 0; i < p.stride(); ++i) row[i] = std::uint8_t(i * 7 + std::size_t(y) * 13);
    }
}

// One screenful of the view, somewhere in the middle of the picture, drawn by the view's own paint.
void BM_ViewRepaint(benchmark::State& state) {
    int percent = int(state.range(0));
    qav::Document document;
    document.WorkingImage() = qav::Picture(kWidth, kHeight, qav::PixelFormat::Bit24);
    fill(document.WorkingImage());
    PictureView view;
    view.setDocument(document);
    view.resize(int(std::int64_t(kWidth) * percent / 100), int(std::int64_t(kHeight) * percent / 100));
    QRect visible(QPoint(view.width() / 3, view.height() / 3), kScreen);
    visible &= view.rect();
    QImage screen(kScreen, QImage::Format_RGB32);
    for (auto _ : state) {
        view.render(&screen, QPoint(), QRegion(visible), QWidget::DrawChildren);
        benchmark::DoNotOptimize(screen.constBits());
    }
}
BENCHMARK(BM_ViewRepaint)->Arg(25)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

// A zoom change in the main window: the new size, then the visible part painted.
void BM_ZoomChange(benchmark::State& state) {
    auto windows = createWindows();
    TForm1& form = *windows->Form1;
    form.resize(kScreen + QSize(0, 120));
    form.show();
    form.WorkingImage() = qav::Picture(kWidth, kHeight, qav::PixelFormat::Bit24);
    fill(form.WorkingImage());
    form.UpdateImageSize();
    QImage screen(form.size(), QImage::Format_RGB32);
    const char* zooms[] = {"25", "100", "400", "50"};
    QComboBox* zoom = form.findChild<QComboBox*>(QStringLiteral("ComboBox1"));
    int i = 0;
    for (auto _ : state) {
        zoom->setCurrentText(QString::fromLatin1(zooms[i++ % 4]));
        form.render(&screen);
        benchmark::DoNotOptimize(screen.constBits());
    }
}
BENCHMARK(BM_ZoomChange)->Unit(benchmark::kMillisecond);

// One Ctrl+wheel notch over the 24-megapixel photo, in and out by turns between 100 and 150 %,
// about a point in the middle of the screen: the zoom box's rules, the scroll that keeps the point
// in place, and the repaint of the window.
void BM_WheelZoomStep(benchmark::State& state) {
    auto windows = createWindows();
    TForm1& form = *windows->Form1;
    form.show();  // the first show puts the window at its stored size: a screenful of picture comes after
    form.resize(kScreen + QSize(0, 120));
    QApplication::processEvents();
    form.WorkingImage() = qavtest::photo24M();
    form.UpdateImageSize();
    auto* scrollBox = form.findChild<QScrollArea*>(QStringLiteral("ScrollBox1"));
    scrollBox->horizontalScrollBar()->setValue(2000);
    scrollBox->verticalScrollBar()->setValue(1500);
    QImage screen(form.size(), QImage::Format_RGB32);
    int notch = 120;
    for (auto _ : state) {
        // The wheel as it reaches the visible area of the scroll box from the picture under the pointer.
        const QPoint at(640, 340);
        QWheelEvent wheel(at, scrollBox->viewport()->mapToGlobal(at), QPoint(), QPoint(0, notch), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        const int before = form.DispPercent();
        QApplication::sendEvent(scrollBox->viewport(), &wheel);
        if (form.DispPercent() == before) {
            state.SkipWithError("the wheel did not zoom");
            break;
        }
        form.render(&screen);
        benchmark::DoNotOptimize(screen.constBits());
        notch = -notch;
    }
    const QSize shown = scrollBox->viewport()->size();
    state.counters["shownPixels"] = double(shown.width()) * shown.height();
}
BENCHMARK(BM_WheelZoomStep)->Unit(benchmark::kMillisecond);

// The colour change through the main window's frame (progress, message processing, undo copy) on
// the photo: every row enabled, rows 1-15 matching no pixel, so OTHER decides each one.
std::unique_ptr<Windows> windowWith(const qav::Picture& picture) {
    auto windows = createWindows();
    windows->Form1->show();
    windows->Form1->WorkingImage() = picture;
    windows->Form1->UpdateImageSize();
    windows->Form1->document().StoreUndo();  // the undo copy exists already, as after the first change
    return windows;
}
std::unique_ptr<Windows> windowWithPhoto() { return windowWith(qavtest::photo24M()); }

// Row k's source colour, one that the photo does not have.
std::string unusedSource(int row) {
    char source[8];
    std::snprintf(source, sizeof source, "%06X", 0x010203 * (row + 1) + 1);
    return source;
}

// The picture is put back untimed after each run, so every run changes the same picture.
void runColorChange(benchmark::State& state, TForm1& form, const qav::ColorChangeTable& table, TForm2& colours) {
    colours.setTable(table);
    const qav::Picture original = form.WorkingImage();
    for (auto _ : state) {
        form.DoColorChange();
        state.PauseTiming();
        form.WorkingImage() = original;
        state.ResumeTiming();
    }
}

void BM_ColorChangeThroughWindow(benchmark::State& state) {
    auto windows = windowWithPhoto();
    int enabledRows = int(state.range(0));
    qav::ColorChangeTable table = windows->Form2->table();
    for (int row = 0; row < 16; ++row)
        table.rows[std::size_t(row)] = {unusedSource(row), "00FF00",
                                        row < enabledRows || (enabledRows == 16 && row == 15)};
    runColorChange(state, *windows->Form1, table, *windows->Form2);
}
BENCHMARK(BM_ColorChangeThroughWindow)->Arg(16)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The worst pictures, every pixel a source: arg 0 flat, all the source of row 15 (the last one any
// lookup reaches); arg 1 the fifteen sources mixed at random, so no two runs of pixels are alike.
void BM_ColorChangeSourcesThroughWindow(benchmark::State& state) {
    qav::Picture picture(kWidth, kHeight, qav::PixelFormat::Bit24);
    std::uint32_t random = 12345;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            random = random * 1664525u + 1013904223u;
            const int row = state.range(0) ? int((random >> 16) % 15) : 14;
            picture.write(x, y, *qav::parseColourText(unusedSource(row)));
        }
    auto windows = windowWith(picture);
    qav::ColorChangeTable table = windows->Form2->table();
    for (int row = 0; row < 16; ++row) table.rows[std::size_t(row)] = {unusedSource(row), "00FF00", true};
    runColorChange(state, *windows->Form1, table, *windows->Form2);
}
BENCHMARK(BM_ColorChangeSourcesThroughWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arg 1: with "View" checked, so each finished row is drawn as the run goes.
void BM_InvertThroughWindow(benchmark::State& state) {
    auto windows = windowWithPhoto();
    TForm1& form = *windows->Form1;
    form.resize(kScreen + QSize(0, 120));
    form.findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->setChecked(state.range(0) != 0);
    for (auto _ : state) qav::runFilter(form, {0, kWidth, 0, kHeight}, qav::Filter::Invert);
}
BENCHMARK(BM_InvertThroughWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference for both: a plain invert loop over the photo's bytes with a memcpy undo copy.
void BM_PlainInvertLoopWithUndo(benchmark::State& state) {
    qav::Picture picture = qavtest::photo24M(), undo = picture;
    for (auto _ : state) {
        qavbench::plainInvertWithUndo(picture, undo);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainInvertLoopWithUndo)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
