// Grey, invert, level, colour depth, trimming, the level preview and the histogram on the 6000 x 4000
// photo-like picture. The per-pixel commands run through the long-operation frame and are read against
// an identity pass through the same frame in the same run; no undo copy is taken by either.
#include <benchmark/benchmark.h>

#include <vector>

#include "adjust/depth.h"
#include "adjust/filters.h"
#include "adjust/level.h"
#include "adjust/trimming.h"
#include "image/operation.h"
#include "photo.h"
#include "test_host.h"

namespace {

using qav::Colour;

// Times the adjustment commands on the 24-megapixel photo. The per-pixel commands share the static
// host from frameHost. Its picture is copied from the photo once and never reset, so each run, and
// each later benchmark, starts from the pixels the previous command left. throughFrame repeats a
// command on that host and reports pixels handled. Depth conversions take a fresh copy per
// iteration, and the remaining benchmarks call their functions on the photo directly, without the
// host.
qavtest::QuietHost& frameHost() {
    static qavtest::QuietHost host;
    if (host.picture.empty()) {
        host.picture = qavtest::photo24M();
        host.takeUndo = false;
    }
    return host;
}

// Built from the photo's size, which is the host's picture size too, since frameHost copies that
// same photo.
qav::OperationRegion wholePicture() { return {0, qavtest::photo24M().width(), 0, qavtest::photo24M().height()}; }

template <typename Run>
void throughFrame(benchmark::State& state, Run run) {
    qavtest::QuietHost& host = frameHost();
    for (auto _ : state) {
        run(host);
        // Reading the first row after each run keeps the command's writes observable, so the loop
        // cannot be dropped.
        benchmark::DoNotOptimize(host.picture.row(0));
    }
    // Counts pixels so rates compare across commands: at 6000 x 4000, each iteration adds
    // 24,000,000 items.
    state.SetItemsProcessed(state.iterations() * std::int64_t(host.picture.width()) * host.picture.height());
}

void BM_AdjustIdentityThroughFrame(benchmark::State& state) {
    // Each pixel read and written back; the compiler must not see that the write changes nothing.
    throughFrame(state, [](auto& host) {
        // An empty message is passed, unlike the "done" or "Done" text other benchmarks give the
        // frame.
        qav::runLongOperation(host, wholePicture(), "", [](Colour c) {
            benchmark::DoNotOptimize(c);
            return c;
        });
    });
}
void BM_AdjustInvert(benchmark::State& state) {
    throughFrame(state, [](auto& host) { qav::runFilter(host, wholePicture(), qav::Filter::Invert); });
}
void BM_AdjustGray1r1g1b(benchmark::State& state) {
    throughFrame(state, [](auto& host) { qav::runFilter(host, wholePicture(), qav::Filter::Gray1r1g1b); });
}
void BM_AdjustGray30r59g11b(benchmark::State& state) {
    throughFrame(state, [](auto& host) { qav::runFilter(host, wholePicture(), qav::Filter::Gray30r59g11b); });
}
void BM_AdjustLevel(benchmark::State& state) {
    const qav::LevelSettings settings{true, 20, 230, 0, 0};
    throughFrame(state, [&](auto& host) { qav::runLevel(host, wholePicture(), settings); });
}

// A fresh 24-bit copy before each conversion, untimed.
void depth(benchmark::State& state, qav::PixelFormat format) {
    qav::Picture picture;
    for (auto _ : state) {
        state.PauseTiming();
        picture = qavtest::photo24M();
        state.ResumeTiming();
        // Device is not handed to convertDepth; it selects makeMonochrome instead.
        if (format == qav::PixelFormat::Device)
            qav::makeMonochrome(picture);
        else
            qav::convertDepth(picture, format);
        // Keeps the converted picture observable so the conversion cannot be dropped.
        benchmark::DoNotOptimize(picture.row(0));
    }
    // picture is declared outside the loop so its size is still at hand after the last iteration.
    state.SetItemsProcessed(state.iterations() * std::int64_t(picture.width()) * picture.height());
}

void BM_AdjustDepth8(benchmark::State& state) { depth(state, qav::PixelFormat::Bit8); }
void BM_AdjustDepth4(benchmark::State& state) { depth(state, qav::PixelFormat::Bit4); }
void BM_AdjustDepth1(benchmark::State& state) { depth(state, qav::PixelFormat::Bit1); }
void BM_AdjustDepth16(benchmark::State& state) { depth(state, qav::PixelFormat::Bit16); }
void BM_AdjustDepth15(benchmark::State& state) { depth(state, qav::PixelFormat::Bit15); }
void BM_AdjustMonochrome(benchmark::State& state) { depth(state, qav::PixelFormat::Device); }

void BM_AdjustTrim3000x2000(benchmark::State& state) {
    // Corners (1000, 1000) and (4000, 3000) give the 3000 x 2000 of the name.
    const qav::TrimGeometry box = qav::trimGeometry(1000, 1000, 4000, 3000, 100);
    // Each iteration trims the photo anew; no items are counted here.
    for (auto _ : state) benchmark::DoNotOptimize(qav::trimmedPicture(qavtest::photo24M(), box).row(0));
}

// The rule is built afresh each time, as the window does on every change of a value.
void BM_AdjustLevelPreview(benchmark::State& state) {
    std::vector<Colour> out(std::size_t(qav::kPreviewSize) * qav::kPreviewSize);
    int offset = 0;
    for (auto _ : state) {
        // Moves the window diagonally between runs, for example 2997 + 37 wraps to 34, so
        // successive runs read different parts of the photo.
        offset = (offset + 37) % 3000;
        // The span's fixed extent of kPreviewSize squared matches the size out was given above.
        qav::levelPreview(qavtest::photo24M(), offset, offset / 2, qav::LevelRule({false, 0, 255, 2, 3}),
                          std::span<Colour, std::size_t(qav::kPreviewSize) * qav::kPreviewSize>(out));
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_AdjustHistogram(benchmark::State& state) {
    // The counts are returned fresh each time; passing them on keeps the call from being
    // discarded.
    for (auto _ : state) benchmark::DoNotOptimize(qav::histogramCounts(qavtest::photo24M()));
}

BENCHMARK(BM_AdjustIdentityThroughFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdjustInvert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdjustGray1r1g1b)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdjustGray30r59g11b)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdjustLevel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdjustDepth8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdjustDepth4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdjustDepth1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdjustDepth16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdjustDepth15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdjustMonochrome)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdjustTrim3000x2000)->Unit(benchmark::kMillisecond);
// The preview fills only kPreviewSize squared pixels, so it is reported in microseconds while the
// rest use milliseconds.
BENCHMARK(BM_AdjustLevelPreview)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AdjustHistogram)->Unit(benchmark::kMillisecond);

}  // namespace
