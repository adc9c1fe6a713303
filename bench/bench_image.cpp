// The undo copy and the long-operation frame on a 6000 x 4000 24-bit picture, each beside the plain
// work it should cost about as much as.
#include <benchmark/benchmark.h>

#include <cstring>

#include "image/operation.h"
#include "image/picture.h"
#include "photo.h"
#include "test_host.h"

namespace {

const qav::Picture& photo() { return qavtest::photo24M(); }

using qavtest::QuietHost;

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
    for (auto _ : state) qav::runLongOperation(host, {0, photo().width(), 0, photo().height()}, "Done", identity);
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
