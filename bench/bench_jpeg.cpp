// Opening the 24-megapixel photo as a quality 90 JPEG, against what djpeg does with the same file:
// libjpeg alone reading the file and decoding it row by row into one row buffer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "bench_open.h"
#include "image/codecs/image_file.h"
#include "jpeg_writer.h"
#include "photo.h"

namespace {

const std::string& jpegFile() {
    static const qavbench::TempFile file(".jpg", qavtest::encodeJpeg(qavtest::photo24M(), 90));
    return file.path;
}

void BM_JpegOpen(benchmark::State& state) {
    const std::string& path = jpegFile();
    for (auto _ : state) {
        auto opened = qav::readPictureFile(path);
        benchmark::DoNotOptimize(opened->picture.row(0));
    }
}

// djpeg's work without its output file: the file through libjpeg's stdio source, default
// settings, each row decoded into the same buffer.
void BM_JpegDjpegLike(benchmark::State& state) {
    const std::string& path = jpegFile();
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        jpeg_decompress_struct info{};
        jpeg_error_mgr error{};
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, file);
        jpeg_read_header(&info, TRUE);
        jpeg_start_decompress(&info);
        std::vector<JSAMPLE> row(std::size_t(info.output_width) * unsigned(info.output_components));
        while (info.output_scanline < info.output_height) {
            JSAMPROW rows[1] = {row.data()};
            jpeg_read_scanlines(&info, rows, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        benchmark::DoNotOptimize(row.data());
    }
}

}  // namespace

BENCHMARK(BM_JpegOpen)->Apply([](auto* b) { qavbench::withSpread(b); });
BENCHMARK(BM_JpegDjpegLike)->Apply([](auto* b) { qavbench::withSpread(b); });
