// Opening and saving the 24-megapixel photo as a 24-bit BMP (72 MB), against a plain read() of the
// file into fresh memory and a plain write of its bytes, and the peak memory of an open made while
// another picture is open.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>

#include "bench_open.h"
#include "image/codecs/bmp.h"
#include "image/codecs/image_file.h"
#include "image/file_io.h"
#include "photo.h"

namespace {

const std::string& bmpFile() {
    static const qavbench::TempFile file(".bmp", qav::writeBmp(qavtest::photo24M()));
    return file.path;
}

void BM_BmpOpen(benchmark::State& state) {
    const std::string& path = bmpFile();
    for (auto _ : state) {
        auto opened = qav::readPictureFile(path);
        benchmark::DoNotOptimize(opened->picture.row(0));
    }
}

// Arg 1: the fresh memory in huge pages, as the program's pictures are.
void BM_BmpPlainReadFreshMemory(benchmark::State& state) {
    const std::string& path = bmpFile();
    for (auto _ : state) qavbench::plainReadIntoFreshMemory(path, state.range(0) != 0);
}

std::uint64_t peakResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    return 0;
}

// Opening picture after picture, each while the one before is shown: the peak resident memory of
// the pixels, in pictures' sizes, over the memory before the first open (the kernel's high-water
// mark is reset first). Kept spare memory counts too.
void BM_BmpOpenPeakMemory(benchmark::State& state) {
    const std::string& path = bmpFile();
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::uint64_t before = peakResidentBytes();
    std::optional<qav::OpenedPicture> shown;
    for (auto _ : state) {
        auto opened = qav::readPictureFile(path);
        benchmark::DoNotOptimize(opened->picture.row(0));
        shown = std::move(opened);  // the new picture replaces the shown one, as an open does
    }
    state.counters["peak_copies"] = double(peakResidentBytes() - before) / double(shown->picture.byteCount());
}

void BM_BmpSave(benchmark::State& state) {
    const std::string path = bmpFile() + ".out";
    for (auto _ : state) qav::saveBmpFile(qavtest::photo24M(), path);
    std::remove(path.c_str());
}

// A plain write() of the same bytes into a new file.
void BM_BmpPlainWrite(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = qav::writeBmp(qavtest::photo24M());
    const std::string path = bmpFile() + ".plain";
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += std::size_t(n);
        }
        ::fsync(fd);
        ::close(fd);
    }
    std::remove(path.c_str());
}

BENCHMARK(BM_BmpOpen)->Apply([](auto* b) { qavbench::withSpread(b); });
BENCHMARK(BM_BmpPlainReadFreshMemory)->Arg(0)->Arg(1)->Apply([](auto* b) { qavbench::withSpread(b); });
BENCHMARK(BM_BmpOpenPeakMemory)->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BmpPlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
