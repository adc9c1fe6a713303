// Opening and saving a 6000 x 4000 24-bit BMP, each against the bare file I/O of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <unistd.h>

#include "image/bmp.h"
#include "image/file_io.h"

namespace {

qav::Picture bigPicture() {
    qav::Picture picture(6000, 4000, qav::PixelFormat::Bit24);
    for (int y = 0; y < picture.height(); ++y) {
        std::uint8_t* row = picture.row(y);
        for (std::size_t i = 0; i < picture.stride(); ++i) row[i] = std::uint8_t(i * 7 + std::size_t(y) * 13);
    }
    return picture;
}

// The file the benchmarks here read, made once and removed at exit.
struct BigFile {
    std::string path = "/tmp/qav_bench_bmp_" + std::to_string(::getpid()) + ".bmp";
    BigFile() { qav::writeFileAtomically(path, qav::writeBmp(bigPicture())); }
    ~BigFile() { std::remove(path.c_str()); }
};

const std::string& bigFile() {
    static const BigFile file;
    return file.path;
}

void BM_BmpRead(benchmark::State& state) {
    const std::string& path = bigFile();
    for (auto _ : state) {
        qav::Picture picture = qav::readBmp(qav::readFileBytes(path), "bench.bmp");
        benchmark::DoNotOptimize(picture.row(0));
    }
}
BENCHMARK(BM_BmpRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BmpReadBytesOnly(benchmark::State& state) {
    const std::string& path = bigFile();
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes = qav::readFileBytes(path);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_BmpReadBytesOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BmpWrite(benchmark::State& state) {
    const qav::Picture picture = bigPicture();
    const std::string path = bigFile() + ".out";
    for (auto _ : state) qav::saveBmpFile(picture, path);
    std::remove(path.c_str());
}
BENCHMARK(BM_BmpWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BmpWriteBytesOnly(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = qav::readFileBytes(bigFile());
    const std::string path = bigFile() + ".out";
    for (auto _ : state) qav::writeFileAtomically(path, bytes);
    std::remove(path.c_str());
}
BENCHMARK(BM_BmpWriteBytesOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
