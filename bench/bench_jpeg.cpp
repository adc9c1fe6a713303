// Opening a 6000 x 4000 JPEG, against libjpeg decoding the same file on its own.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "image/jpeg.h"
#include "jpeg_writer.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

// A smooth picture with some fine detail, so that the file is neither trivial nor noise.
qav::Picture benchPicture() {
    qav::Picture picture(kWidth, kHeight, qav::PixelFormat::Bit24);
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* p = picture.row(y);
        for (int x = 0; x < kWidth; ++x, p += 3) {
            const int detail = (x ^ y) & 15;
            p[0] = std::uint8_t((x / 24 + y / 31) % 256);
            p[1] = std::uint8_t((y / 16) % 256 ^ detail);
            p[2] = std::uint8_t(((x + y) / 40) % 256 + detail / 2);
        }
    }
    return picture;
}

// The picture as a quality 90 file, made once.
const std::vector<std::uint8_t>& benchFile() {
    static const std::vector<std::uint8_t> file = qavtest::encodeJpeg(benchPicture(), 90);
    return file;
}

void BM_JpegDecodeOpen(benchmark::State& state) {
    const std::vector<std::uint8_t>& file = benchFile();
    for (auto _ : state) {
        qav::Picture picture = qav::decodeJpeg(file, "bench.jpg");
        benchmark::DoNotOptimize(picture.row(0));
    }
    state.counters["file_bytes"] = double(file.size());
}
BENCHMARK(BM_JpegDecodeOpen)->Unit(benchmark::kMillisecond);

// libjpeg alone, with the same settings and the same output layout.
void libjpegDecode(const std::vector<std::uint8_t>& file, JSAMPLE* pixels) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), file.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels + std::size_t(info.output_scanline) * kWidth * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
}

// The reference: into one buffer reused every time.
void BM_JpegLibjpegAlone(benchmark::State& state) {
    const std::vector<std::uint8_t>& file = benchFile();
    std::vector<JSAMPLE> pixels(std::size_t(kWidth) * kHeight * 3);
    for (auto _ : state) {
        libjpegDecode(file, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_JpegLibjpegAlone)->Unit(benchmark::kMillisecond);

// Into a new buffer every time, as opening a file must: the difference to the reference is the
// cost of fresh memory, which opening pays whatever the decoder does.
void BM_JpegLibjpegFreshBuffer(benchmark::State& state) {
    const std::vector<std::uint8_t>& file = benchFile();
    for (auto _ : state) {
        std::unique_ptr<JSAMPLE[]> pixels(new JSAMPLE[std::size_t(kWidth) * kHeight * 3]);
        libjpegDecode(file, pixels.get());
        benchmark::DoNotOptimize(pixels.get());
    }
}
BENCHMARK(BM_JpegLibjpegFreshBuffer)->Unit(benchmark::kMillisecond);

}  // namespace
