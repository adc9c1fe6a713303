// Opening the 24-megapixel photo as PNG and as LZW-compressed RGB TIFF, against each library's own
// decoding of the same file into memory; saving it as PNG (time and size); and opening a 1-bit A4
// page at 600 dpi compressed with CCITT G4, as a scanner delivers it, and saving that page again;
// saving the photo as JPEG against libjpeg-turbo's cjpeg program at the same quality and sampling.
//
// QAV_BENCH_KEEP_DIR=folder also leaves the files there, for comparisons with other programs.
#include <benchmark/benchmark.h>

#include <spng.h>
#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench_open.h"
#include "image/codecs/image_file.h"
#include "image/codecs/jpeg.h"
#include "image/codecs/orientation.h"
#include "image/codecs/png.h"
#include "image/codecs/tiff.h"
#include "image/file_io.h"
#include "photo.h"

namespace {

const std::string& kept(const std::string& path, const char* name) {
    if (const char* folder = std::getenv("QAV_BENCH_KEEP_DIR"))
        std::filesystem::copy_file(path, std::filesystem::path(folder) / name,
                                   std::filesystem::copy_options::overwrite_existing);
    return path;
}

const std::string& pngFile() {
    static const qavbench::TempFile file(".png", qav::writePng(qavtest::photo24M()));
    static const std::string& path = kept(file.path, "photo.png");
    return path;
}

// The photo as a TIFF file through libtiff: 8-bit RGB, LZW, strips of about 8 KiB (libtiff's default).
void writeTiff(const std::string& path, const qav::Picture& picture, std::uint16_t compression, bool bilevel) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    const auto width = std::uint32_t(picture.width()), height = std::uint32_t(picture.height());
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bilevel ? 1 : 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, bilevel ? 1 : 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, bilevel ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    std::vector<std::uint8_t> row(std::size_t(TIFFScanlineSize(tiff)));
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* in = picture.row(int(y));
        if (bilevel) {
            for (std::size_t i = 0; i < row.size(); ++i) row[i] = std::uint8_t(~in[i]);  // 1 is black here
        } else {
            for (std::uint32_t x = 0; x < width; ++x) {
                row[3 * x] = in[3 * x + 2];
                row[3 * x + 1] = in[3 * x + 1];
                row[3 * x + 2] = in[3 * x];
            }
        }
        TIFFWriteScanline(tiff, row.data(), y, 0);
    }
    TIFFClose(tiff);
}

const std::string& tiffFile() {
    static const std::string path = [] {
        std::string p = "/tmp/qav_bench_" + std::to_string(::getpid()) + ".tif";
        writeTiff(p, qavtest::photo24M(), COMPRESSION_LZW, false);
        std::atexit([] { std::remove(tiffFile().c_str()); });
        return p;
    }();
    static const std::string& path2 = kept(path, "photo.tif");
    return path2;
}

// An A4 page at 600 dpi: lines of "text" with margins, as a scanned letter. Each character is a few
// solid strokes (a stem and bars) of the thickness a 10-point font has at this resolution.
qav::Picture scannedPage() {
    qav::Picture page(4960, 7016, qav::PixelFormat::Bit1, {qav::rgb(0, 0, 0), qav::rgb(255, 255, 255)});
    std::uint32_t seed = 12345;
    auto random = [&] { return (seed = seed * 1103515245 + 12345) >> 16; };
    for (int y = 0; y < page.height(); ++y) std::fill_n(page.row(y), page.stride(), std::uint8_t(0xFF));
    auto black = [&](int left, int top, int width, int height) {
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x) page.row(y)[x / 8] &= std::uint8_t(~(0x80 >> (x % 8)));
    };
    constexpr int kCell = 42, kHeight = 60, kStroke = 7;
    for (int line = 500; line + kHeight < page.height() - 500; line += 110)
        for (int x = 500; x + kCell < page.width() - 500; x += kCell) {
            if (random() % 6 == 0) continue;  // a space
            const unsigned shape = random();
            black(x + int(shape % 3) * 12, line + (shape & 8 ? 0 : 20), kStroke, kHeight - (shape & 8 ? 0 : 20));
            if (shape & 16) black(x, line + 20, 30, kStroke);
            if (shape & 32) black(x, line + kHeight - kStroke, 30, kStroke);
            if (shape & 64) black(x + 24, line + 20, kStroke, kHeight - 20);
        }
    return page;
}

const std::string& g4File() {
    static const std::string path = [] {
        std::string p = "/tmp/qav_bench_" + std::to_string(::getpid()) + "_g4.tif";
        writeTiff(p, scannedPage(), COMPRESSION_CCITTFAX4, true);
        std::atexit([] { std::remove(g4File().c_str()); });
        return p;
    }();
    static const std::string& path2 = kept(path, "scan_a4_600dpi_g4.tif");
    return path2;
}

void BM_PngOpen(benchmark::State& state) {
    const std::string& path = pngFile();
    for (auto _ : state) {
        auto opened = qav::readPictureFile(path);
        benchmark::DoNotOptimize(opened->picture.row(0));
    }
}

// libspng's own decoding: the file read whole, then decoded in one call into an RGB buffer.
void BM_PngSpngDecode(benchmark::State& state) {
    const std::string& path = pngFile();
    for (auto _ : state) {
        const std::vector<std::uint8_t> bytes = qav::readFileBytes(path);
        spng_ctx* context = spng_ctx_new(0);
        spng_set_png_buffer(context, bytes.data(), bytes.size());
        std::size_t size = 0;
        spng_decoded_image_size(context, SPNG_FMT_RGB8, &size);
        auto* out = static_cast<std::uint8_t*>(qavbench::freshMemory(size, true));
        spng_decode_image(context, out, size, SPNG_FMT_RGB8, 0);
        benchmark::DoNotOptimize(out);
        std::free(out);
        spng_ctx_free(context);
    }
}

void BM_PngSave(benchmark::State& state) {
    const std::string path = "/tmp/qav_bench_" + std::to_string(::getpid()) + "_saved.png";
    for (auto _ : state) qav::savePictureFile(qavtest::photo24M(), path, qav::SaveFormat::Png);
    state.counters["MB"] = double(std::filesystem::file_size(path)) / 1e6;
    kept(path, "saved.png");
    std::remove(path.c_str());
}

void BM_TiffOpen(benchmark::State& state) {
    const std::string& path = tiffFile();
    for (auto _ : state) {
        auto opened = qav::readPictureFile(path);
        benchmark::DoNotOptimize(opened->picture.row(0));
    }
}

// libtiff's own decoding: every strip decoded in turn into one buffer for the whole picture.
void BM_TiffLibtiffDecode(benchmark::State& state) {
    const std::string& path = tiffFile();
    for (auto _ : state) {
        TIFF* tiff = TIFFOpen(path.c_str(), "r");
        const tmsize_t stripSize = TIFFStripSize(tiff);
        const tstrip_t strips = TIFFNumberOfStrips(tiff);
        const std::size_t total = std::size_t(stripSize) * strips;
        auto* out = static_cast<std::uint8_t*>(qavbench::freshMemory(total, true));
        for (tstrip_t s = 0; s < strips; ++s) TIFFReadEncodedStrip(tiff, s, out + std::size_t(stripSize) * s, -1);
        benchmark::DoNotOptimize(out);
        std::free(out);
        TIFFClose(tiff);
    }
}

void BM_TiffG4A4Open(benchmark::State& state) {
    const std::string& path = g4File();
    for (auto _ : state) {
        auto opened = qav::readPictureFile(path);
        benchmark::DoNotOptimize(opened->picture.row(0));
    }
    state.counters["KB"] = double(std::filesystem::file_size(path)) / 1e3;
}

// The page as the Save As command writes it: CCITT G4, through the safe writer.
void BM_TiffG4A4Save(benchmark::State& state) {
    static const qav::Picture page = scannedPage();
    const std::string path = "/tmp/qav_bench_" + std::to_string(::getpid()) + "_saved_g4.tif";
    for (auto _ : state) qav::savePictureFile(page, path, qav::SaveFormat::Tiff);
    state.counters["KB"] = double(std::filesystem::file_size(path)) / 1e3;
    std::remove(path.c_str());
}

// The photo saved as JPEG at quality 90 (4:4:4), through the safe writer.
void BM_JpegSave(benchmark::State& state) {
    const std::string path = "/tmp/qav_bench_" + std::to_string(::getpid()) + "_saved.jpg";
    for (auto _ : state) qav::savePictureFile(qavtest::photo24M(), path, qav::SaveFormat::Jpeg, 90);
    state.counters["MB"] = double(std::filesystem::file_size(path)) / 1e6;
    std::remove(path.c_str());
}

// libjpeg-turbo's own program on the same pixels, from a PPM file, at the same quality and sampling.
void BM_CjpegProgram(benchmark::State& state) {
    static const std::string ppm = [] {
        const qav::Picture& photo = qavtest::photo24M();
        std::string header = "P6\n" + std::to_string(photo.width()) + " " + std::to_string(photo.height()) + "\n255\n";
        std::vector<std::uint8_t> bytes(header.begin(), header.end());
        for (int y = 0; y < photo.height(); ++y)
            for (int x = 0; x < photo.width(); ++x) {
                const std::uint8_t* p = photo.row(y) + 3 * x;
                bytes.insert(bytes.end(), {p[2], p[1], p[0]});
            }
        static const qavbench::TempFile file(".ppm", bytes);
        return file.path;
    }();
    const std::string out = "/tmp/qav_bench_" + std::to_string(::getpid()) + "_cjpeg.jpg";
    const std::string command = "cjpeg -quality 90 -sample 1x1 -outfile " + out + " " + ppm;
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("cjpeg (libjpeg-turbo-progs) did not run");
            break;
        }
    if (std::filesystem::exists(out)) state.counters["MB"] = double(std::filesystem::file_size(out)) / 1e6;
    std::remove(out.c_str());
}

// What a camera photo stored turned costs on top of its decoding: the quarter turn of Orientation 6.
void BM_OrientationQuarterTurn(benchmark::State& state) {
    for (auto _ : state) {
        qav::Picture picture = qavtest::photo24M();
        qav::applyOrientation(picture, 6);
        benchmark::DoNotOptimize(picture.row(0));
    }
}

}  // namespace

BENCHMARK(BM_OrientationQuarterTurn)->Apply([](auto* b) { qavbench::withSpread(b); });
BENCHMARK(BM_TiffG4A4Save)->Apply([](auto* b) { qavbench::withSpread(b); });
BENCHMARK(BM_JpegSave)->Apply([](auto* b) { qavbench::withSpread(b); });
BENCHMARK(BM_CjpegProgram)->Apply([](auto* b) { qavbench::withSpread(b); });
BENCHMARK(BM_PngOpen)->Apply([](auto* b) { qavbench::withSpread(b); });
BENCHMARK(BM_PngSpngDecode)->Apply([](auto* b) { qavbench::withSpread(b); });
BENCHMARK(BM_PngSave)->Apply([](auto* b) { qavbench::withSpread(b); });
BENCHMARK(BM_TiffOpen)->Apply([](auto* b) { qavbench::withSpread(b); });
BENCHMARK(BM_TiffLibtiffDecode)->Apply([](auto* b) { qavbench::withSpread(b); });
BENCHMARK(BM_TiffG4A4Open)->Apply([](auto* b) { qavbench::withSpread(b); });
