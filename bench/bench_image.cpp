// The undo copy and the long-operation frame on a 6000 x 4000 24-bit picture, each beside the plain
// work it should cost about as much as.
#include <benchmark/benchmark.h>

#include <cstring>

#include "image/operation.h"
#include "image/picture.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

const qav::Picture& photo() {
    static const qav::Picture picture = [] {
        qav::Picture p(kWidth, kHeight, qav::PixelFormat::Bit24);
        for (int y = 0; y < kHeight; ++y) {
            std::uint8_t* row = p.row(y);
            for (std::size_t i = 0; i < p.stride(); ++i) row[i] = std::uint8_t(i * 7 + std::size_t(y) * 13);
        }
        return p;
    }();
    return picture;
}

// A host with nothing to show: what remains is the frame's own cost.
struct QuietHost : qav::OperationHost {
    qav::Picture picture, undo;
    bool run = false, takeUndo = true;
    qav::Picture& workingImage() override { return picture; }
    void storeUndo() override {
        if (takeUndo) undo = picture;
    }
    void setRunning(bool r) override { run = r; }
    bool running() const override { return run; }
    void setProgressMax(int) override {}
    void setProgress(int position) override { benchmark::DoNotOptimize(position); }
    bool keepPictureVisible() const override { return false; }
    void setPictureVisible(bool) override {}
    void processMessages() override { benchmark::ClobberMemory(); }
    void setStatusText(const std::string&) override {}
};

void BM_StoreUndo(benchmark::State& state) {
    qav::Picture working = photo();
    qav::Picture undo = working;  // the undo copy already exists, as after the first change
    for (auto _ : state) {
        undo = working;
        benchmark::DoNotOptimize(undo.row(0));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(working.byteCount()));
}
BENCHMARK(BM_StoreUndo)->Unit(benchmark::kMillisecond);

void BM_StoreUndoMemcpyReference(benchmark::State& state) {
    const qav::Picture& working = photo();
    std::vector<std::uint8_t> target(working.byteCount(), 1);  // touched already
    for (auto _ : state) {
        std::memcpy(target.data(), working.row(0), working.byteCount());
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(working.byteCount()));
}
BENCHMARK(BM_StoreUndoMemcpyReference)->Unit(benchmark::kMillisecond);

// A lambda, as the commands pass their rules, so the frame can inline it.
const auto identity = [](qav::Colour c) { return c; };

void BM_FrameIdentity(benchmark::State& state) {
    QuietHost host;
    host.picture = photo();
    host.takeUndo = false;  // the undo copy has its own benchmark
    for (auto _ : state) qav::runLongOperation(host, {0, kWidth, 0, kHeight}, "Done", identity);
}
BENCHMARK(BM_FrameIdentity)->Unit(benchmark::kMillisecond);

void BM_FramePlainLoopReference(benchmark::State& state) {
    qav::Picture picture = photo();
    for (auto _ : state) {
        for (int y = 0; y < picture.height(); ++y) {
            std::uint8_t* row = picture.row(y);
            qav::withRowAccess(picture, [&](auto access) {
                for (int x = 0; x < picture.width(); ++x) access.write(row, x, identity(access.read(row, x)));
            });
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FramePlainLoopReference)->Unit(benchmark::kMillisecond);

}  // namespace
