#pragma once
// What the open benchmarks share: a file made once per process, fresh memory as the references get
// it, and the spread of the times of single opens.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace qavbench {

// A file in /tmp with these bytes, removed at exit.
struct TempFile {
    std::string path;
    TempFile(const std::string& suffix, const std::vector<std::uint8_t>& bytes)
        : path("/tmp/qav_bench_" + std::to_string(::getpid()) + suffix) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    ~TempFile() { std::remove(path.c_str()); }
};

// Memory that the kernel has not handed out before, in 4 KiB pages or in huge pages.
inline void* freshMemory(std::size_t bytes, bool hugePages) {
    constexpr std::size_t kHuge = std::size_t(2) << 20;
    void* p = std::aligned_alloc(kHuge, (bytes + kHuge - 1) / kHuge * kHuge);
    if (p && hugePages) ::madvise(p, bytes, MADV_HUGEPAGE);
    if (p && !hugePages) ::madvise(p, bytes, MADV_NOHUGEPAGE);
    return p;
}

// A plain read() of the whole file into fresh memory: the least an open of it can cost.
inline void plainReadIntoFreshMemory(const std::string& path, bool hugePages) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    const off_t size = ::lseek(fd, 0, SEEK_END);
    auto* buffer = static_cast<std::uint8_t*>(freshMemory(std::size_t(size), hugePages));
    std::size_t done = 0;
    while (done < std::size_t(size)) {
        const ssize_t n = ::pread(fd, buffer + done, std::size_t(size) - done, off_t(done));
        if (n <= 0) break;
        done += std::size_t(n);
    }
    benchmark::DoNotOptimize(buffer);
    std::free(buffer);
    ::close(fd);
}

// Statistics over repetitions: the slowest and the fastest, besides Google Benchmark's own.
inline benchmark::internal::Benchmark* withSpread(benchmark::internal::Benchmark* b) {
    return b
        ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

}  // namespace qavbench
