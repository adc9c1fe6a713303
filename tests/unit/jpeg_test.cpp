#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <unistd.h>

#include "image/codecs/jpeg.h"
#include "image/error.h"
#include "jpeg_writer.h"

using namespace qav;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs up to 255 and back down again, with no sharp edge.
int fold(int v) { return v % 510 < 256 ? v % 510 : 509 - v % 510; }

// A smooth picture whose channels run in different directions, so swapped channels or flipped
// rows show. Green, the grey of a greyscale file, takes every value along a row of 256.
Colour sourceColour(int x, int y) { return rgb(fold(x * 7), fold(x + y * 5), fold(x * 2 + y * 3)); }

struct EncodeOptions {
    J_COLOR_SPACE fileSpace = JCS_YCbCr;  // JCS_GRAYSCALE, JCS_RGB, JCS_CMYK or JCS_YCCK as well
    bool adobeMarker = true;              // only CMYK and YCCK files carry one
    bool fullChroma = true;               // no chroma subsampling
    bool progressive = false;             // libjpeg's usual progressive scans
    bool arithmetic = false;              // arithmetic coding instead of Huffman codes
    bool flat = false;                    // every pixel mid-grey instead of sourceColour
    std::vector<jpeg_scan_info> scans;    // or a progressive scan script of our own
};

// The samples the encoder is given for sourceColour: grey, R G B, or inks C M Y K, stored inverted
// (255 is no ink) as the programs that write such files do, with or without Adobe's marker.
std::vector<JSAMPLE> sourceSamples(int width, int height, const EncodeOptions& options) {
    std::vector<JSAMPLE> samples;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Colour c = options.flat ? rgb(128, 128, 128) : sourceColour(x, y);
            int r = redOf(c), g = greenOf(c), b = blueOf(c);
            switch (options.fileSpace) {
                case JCS_GRAYSCALE: samples.push_back(JSAMPLE(g)); break;
                case JCS_CMYK:
                case JCS_YCCK: samples.insert(samples.end(), {JSAMPLE(r), JSAMPLE(g), JSAMPLE(b), 255}); break;
                default: samples.insert(samples.end(), {JSAMPLE(r), JSAMPLE(g), JSAMPLE(b)});
            }
        }
    return samples;
}

Bytes encode(int width, int height, const EncodeOptions& options = {}) {
    const bool inks = options.fileSpace == JCS_CMYK || options.fileSpace == JCS_YCCK;
    const int components = options.fileSpace == JCS_GRAYSCALE ? 1 : inks ? 4 : 3;
    const std::vector<JSAMPLE> samples = sourceSamples(width, height, options);
    const std::size_t rowBytes = std::size_t(width) * std::size_t(components);
    return qavtest::compressJpeg(
        width, height, components,
        options.fileSpace == JCS_GRAYSCALE ? JCS_GRAYSCALE
        : inks                             ? JCS_CMYK
                                           : JCS_RGB,
        [&](jpeg_compress_struct& info) {
            jpeg_set_colorspace(&info, options.fileSpace);
            jpeg_set_quality(&info, 100, TRUE);
            if (options.fullChroma) info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
            if (inks) info.write_Adobe_marker = options.adobeMarker;
            if (options.progressive) jpeg_simple_progression(&info);
            info.arith_code = options.arithmetic;
            if (!options.scans.empty()) {
                info.scan_info = options.scans.data();
                info.num_scans = int(options.scans.size());
            }
        },
        [&](int y) { return samples.data() + std::size_t(y) * rowBytes; });
}

// What libjpeg itself decodes with its default settings: RGB or grey samples, row after row.
std::vector<JSAMPLE> libjpegDecode(const Bytes& bytes) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    error.output_message = [](j_common_ptr) {};
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), bytes.size());
    jpeg_read_header(&info, TRUE);
    if (info.jpeg_color_space != JCS_GRAYSCALE) info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    std::vector<JSAMPLE> samples(std::size_t(info.output_width) * info.output_height *
                                 unsigned(info.output_components));
    while (info.output_scanline < info.output_height) {
        JSAMPROW row =
            samples.data() + std::size_t(info.output_scanline) * info.output_width * unsigned(info.output_components);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_destroy_decompress(&info);
    return samples;
}

// How far a channel of a quality-100 file may stray from the source.
constexpr int kTolerance = 8;

int channelDistance(Colour a, Colour b) {
    return std::max(
        {std::abs(redOf(a) - redOf(b)), std::abs(greenOf(a) - greenOf(b)), std::abs(blueOf(a) - blueOf(b))});
}

// The largest channel difference between the picture and sourceColour.
int maxSourceDistance(const Picture& picture) {
    int worst = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            worst = std::max(worst, channelDistance(picture.read(x, y), sourceColour(x, y)));
    return worst;
}

// Offset of a marker's 0xFF byte among the segments before the first scan, or npos.
std::size_t findMarker(const Bytes& bytes, std::uint8_t marker) {
    std::size_t at = 2;
    while (at + 4 <= bytes.size() && bytes[at] == 0xFF) {
        if (bytes[at + 1] == marker) return at;
        if (bytes[at + 1] == 0xDA) break;
        at += 2 + (std::size_t(bytes[at + 2]) << 8 | bytes[at + 3]);
    }
    return std::string::npos;
}

std::size_t frameHeader(const Bytes& bytes) {
    std::size_t at = findMarker(bytes, 0xC0);
    return at != std::string::npos ? at : findMarker(bytes, 0xC2);
}

Bytes withSize(Bytes bytes, int width, int height) {
    std::size_t sof = frameHeader(bytes);
    bytes[sof + 5] = std::uint8_t(height >> 8);
    bytes[sof + 6] = std::uint8_t(height);
    bytes[sof + 7] = std::uint8_t(width >> 8);
    bytes[sof + 8] = std::uint8_t(width);
    return bytes;
}

// The file with comment segments after its start marker, to make it at least this long.
Bytes paddedTo(Bytes bytes, std::size_t length) {
    while (bytes.size() < length) {
        Bytes comment = {0xFF, 0xFE, 0xFF, 0xFF};
        comment.resize(2 + 0xFFFF, 'x');
        bytes.insert(bytes.begin() + 2, comment.begin(), comment.end());
    }
    return bytes;
}

// A progressive script for a greyscale file: the DC scan, one scan per AC coefficient, and a
// second (refining) scan for the first `refined` of them.
std::vector<jpeg_scan_info> progressiveScript(int refined) {
    std::vector<jpeg_scan_info> scans;
    scans.push_back({1, {0}, 0, 0, 0, 0});
    for (int k = 1; k <= 63; ++k) scans.push_back({1, {0}, k, k, 0, k <= refined ? 1 : 0});
    for (int k = 1; k <= refined; ++k) scans.push_back({1, {0}, k, k, 1, 0});
    return scans;
}

// ---- colour and greyscale files ----

struct ColourCase {
    const char* name;
    int width, height;
    J_COLOR_SPACE fileSpace;
    bool fullChroma;
    bool progressive = false;
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class ColourFile : public testing::TestWithParam<ColourCase> {};

TEST_P(ColourFile, DecodesTo24BitsAsLibjpegDoes) {
    const ColourCase& c = GetParam();
    EncodeOptions options;
    options.fileSpace = c.fileSpace;
    options.fullChroma = c.fullChroma;
    options.progressive = c.progressive;
    Bytes bytes = encode(c.width, c.height, options);
    Picture picture = decodeJpeg(bytes, "c.jpg");
    ASSERT_EQ(picture.format(), PixelFormat::Bit24);
    ASSERT_EQ(picture.width(), c.width);
    ASSERT_EQ(picture.height(), c.height);
    std::vector<JSAMPLE> expected = libjpegDecode(bytes);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const JSAMPLE* p = &expected[(std::size_t(y) * std::size_t(c.width) + std::size_t(x)) * 3];
            ASSERT_EQ(picture.read(x, y), rgb(p[0], p[1], p[2])) << x << "," << y;
        }
    EXPECT_LE(maxSourceDistance(picture), kTolerance);
}

INSTANTIATE_TEST_SUITE_P(Files, ColourFile,
                         testing::Values(ColourCase{"ycc", 64, 48, JCS_YCbCr, true},
                                         ColourCase{"subsampledChroma", 61, 37, JCS_YCbCr, false},
                                         ColourCase{"progressive", 61, 37, JCS_YCbCr, false, true},
                                         ColourCase{"rgb", 40, 24, JCS_RGB, true},
                                         ColourCase{"onePixel", 1, 1, JCS_YCbCr, false},
                                         ColourCase{"oddSize", 17, 3, JCS_YCbCr, false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Jpeg, GreyscaleFileGives8BitsWithNearestOf236Greys) {
    for (auto [width, height] : {std::pair{256, 9}, std::pair{17, 3}, std::pair{1, 1}}) {
        EncodeOptions options;
        options.fileSpace = JCS_GRAYSCALE;
        Bytes bytes = encode(width, height, options);
        Picture picture = decodeJpeg(bytes, "g.jpg");
        ASSERT_EQ(picture.format(), PixelFormat::Bit8);
        ASSERT_EQ(picture.width(), width);
        ASSERT_EQ(picture.height(), height);
        ASSERT_EQ(picture.palette().size(), 236u);
        for (int i = 0; i < 236; ++i) {
            int v = (i * 255 + 117) / 235;
            ASSERT_EQ(picture.paletteEntry(i), rgb(v, v, v)) << i;
        }
        std::vector<JSAMPLE> decoded = libjpegDecode(bytes);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                int g = decoded[std::size_t(y) * std::size_t(width) + std::size_t(x)];
                int nearest = 255;
                for (Colour entry : picture.palette()) nearest = std::min(nearest, std::abs(redOf(entry) - g));
                ASSERT_EQ(std::abs(redOf(picture.read(x, y)) - g), nearest) << x << "," << y;
            }
        for (int y = 0; y < height; ++y)  // a grey file is made of the green channel
            for (int x = 0; x < width; ++x)
                ASSERT_LE(std::abs(redOf(picture.read(x, y)) - greenOf(sourceColour(x, y))), 3) << x << "," << y;
    }
}

TEST(Jpeg, FlatPictureFromAVeryShortFileOpens) {
    // A flat picture takes a bit or two per 8x8 block with Huffman codes and next to nothing with
    // arithmetic coding; the bound on sizes a file can hold must let both through.
    for (bool arithmetic : {false, true}) {
        EncodeOptions options;
        options.fileSpace = JCS_GRAYSCALE;
        options.flat = true;
        options.progressive = true;
        options.arithmetic = arithmetic;
        Bytes bytes = encode(2048, 2048, options);
        const std::size_t blocks = 256 * 256;
        if (arithmetic) {
            ASSERT_LT(bytes.size() * 8 * 16, blocks) << "not shorter than any Huffman-coded file";
        }
        Picture picture = decodeJpeg(bytes, "f.jpg");
        ASSERT_EQ(picture.width(), 2048);
        ASSERT_EQ(picture.height(), 2048);
        EXPECT_EQ(picture.read(0, 0), rgb(128, 128, 128));
        EXPECT_EQ(picture.read(2047, 2047), rgb(128, 128, 128));
    }
}

struct InkCase {
    const char* name;
    J_COLOR_SPACE fileSpace;
    bool adobeMarker;
};

void PrintTo(const InkCase& c, std::ostream* os) { *os << c.name; }

class InkFile : public testing::TestWithParam<InkCase> {};

TEST_P(InkFile, DecodesToTheColoursOfItsInks) {
    const InkCase& c = GetParam();
    EncodeOptions options;
    options.fileSpace = c.fileSpace;
    options.adobeMarker = c.adobeMarker;
    Picture picture = decodeJpeg(encode(33, 20, options), "k.jpg");
    ASSERT_EQ(picture.format(), PixelFormat::Bit24);
    ASSERT_EQ(picture.width(), 33);
    ASSERT_EQ(picture.height(), 20);
    EXPECT_LE(maxSourceDistance(picture), kTolerance);
}

INSTANTIATE_TEST_SUITE_P(Files, InkFile,
                         testing::Values(InkCase{"adobeCmyk", JCS_CMYK, true},
                                         // Without the marker such files came out nearly black.
                                         InkCase{"cmykWithoutAdobeMarker", JCS_CMYK, false},
                                         InkCase{"ycck", JCS_YCCK, true}),
                         [](const auto& param) { return std::string(param.param.name); });

// ---- damaged and hostile files ----

struct BadCase {
    const char* name;
    Bytes bytes;
    std::string message;  // empty: the file opens
};

Bytes sample() { return encode(64, 48); }

Bytes cut(Bytes bytes, std::size_t length) {
    bytes.resize(length);
    return bytes;
}

Bytes withBogusHuffmanTable(Bytes bytes) {
    std::size_t dht = findMarker(bytes, 0xC4);
    std::fill_n(bytes.begin() + std::ptrdiff_t(dht) + 5, 16, 0xFF);  // code counts far above 256 codes
    return bytes;
}

std::size_t scanData(const Bytes& bytes) {
    std::size_t sos = findMarker(bytes, 0xDA);
    return sos + 2 + (std::size_t(bytes[sos + 2]) << 8 | bytes[sos + 3]);
}

Bytes withGarbledScan(Bytes bytes) {
    std::size_t start = scanData(bytes);
    for (std::size_t i = start + 20; i < start + 200; ++i) bytes[i] = std::uint8_t(i * 77 % 255);
    return bytes;
}

Bytes withStrayBytesBeforeScan(Bytes bytes) {
    std::size_t sos = findMarker(bytes, 0xDA);
    bytes.insert(bytes.begin() + std::ptrdiff_t(sos), {1, 2, 3, 4});
    return bytes;
}

Bytes progressive(int refined) {
    EncodeOptions options;
    options.fileSpace = JCS_GRAYSCALE;
    options.scans = progressiveScript(refined);
    return encode(24, 16, options);
}

Bytes greyFile() {
    EncodeOptions options;
    options.fileSpace = JCS_GRAYSCALE;
    return encode(16, 16, options);
}

// The byte at this offset of the frame header changed: 1 is the marker's kind, 4 the sample precision.
Bytes withFrameByte(Bytes bytes, std::size_t offset, std::uint8_t value) {
    bytes[frameHeader(bytes) + offset] = value;
    return bytes;
}

// A file of two components (a layout libjpeg has no colour conversion for).
Bytes twoComponents() {
    const std::vector<JSAMPLE> row(16, 100);
    return qavtest::compressJpeg(
        8, 8, 2, JCS_UNKNOWN, [](jpeg_compress_struct& info) { jpeg_set_colorspace(&info, JCS_UNKNOWN); },
        [&](int) { return row.data(); });
}

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BadFile : public testing::TestWithParam<BadCase> {};

TEST_P(BadFile, OpensOrFailsWithAClearMessage) {
    const BadCase& c = GetParam();
    if (c.message.empty()) {
        Picture picture;
        ASSERT_NO_THROW(picture = decodeJpeg(c.bytes, "bad.jpg"));
        EXPECT_FALSE(picture.empty());
        return;
    }
    try {
        decodeJpeg(c.bytes, "bad.jpg");
        FAIL() << "opened";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
    }
}

const std::size_t kHuge = 600 * 1024;  // long enough for the sizes below to pass the length bound

INSTANTIATE_TEST_SUITE_P(
    Files, BadFile,
    testing::Values(
        BadCase{"empty", {}, "bad.jpg is not a JPEG file."}, BadCase{"oneByte", {0xFF}, "bad.jpg is not a JPEG file."},
        BadCase{"bmp", {'B', 'M', 0, 0, 0, 0}, "bad.jpg is not a JPEG file."},
        BadCase{
            "startMarkerOnly", {0xFF, 0xD8}, "bad.jpg is damaged: it holds no picture (the file may be cut short)."},
        BadCase{"truncatedHeader", cut(sample(), 100),
                "bad.jpg is damaged: it holds no picture (the file may be cut short)."},
        BadCase{"truncatedInFrameHeader", cut(sample(), frameHeader(sample()) + 6),
                "bad.jpg is damaged: its JPEG data is invalid (Bogus marker length)."},
        BadCase{"strayBytesBeforeMarker", withStrayBytesBeforeScan(sample()), ""},
        BadCase{"garbledHuffmanData", withGarbledScan(sample()), ""},
        BadCase{"bogusHuffmanTable", withBogusHuffmanTable(sample()),
                "bad.jpg is damaged: its JPEG data is invalid (Bogus Huffman table definition)."},
        // Valid files that use what this program does not read are not called damaged.
        BadCase{"zeroHeight", withSize(sample(), 64, 0),
                "bad.jpg is not supported: its height is given only after the picture data (DNL marker)."},
        BadCase{"twelveBitSamples", withFrameByte(sample(), 4, 12),
                "bad.jpg is not supported: 12-bit samples (only 8-bit samples are read)."},
        BadCase{"lossless", withFrameByte(sample(), 1, 0xC3), "bad.jpg is not supported: lossless JPEG."},
        BadCase{"hierarchical", withFrameByte(sample(), 1, 0xC5), "bad.jpg is not supported: hierarchical JPEG."},
        BadCase{"twoComponents", twoComponents(), "bad.jpg is not supported: its colour space (2 colour components)."},
        BadCase{"hundredScans", progressive(36), ""},
        BadCase{"hundredAndOneScans", progressive(37),
                "bad.jpg is not supported: it has more than 100 progressive scans."},
        // A header may claim any size; the file has to be able to hold it.
        BadCase{"hugeSizeTinyFile", withSize(sample(), 60000, 60000),
                "bad.jpg is damaged: the file is too short for a picture of 60000 x 60000 pixels."},
        BadCase{"bigSizeTinyFile", withSize(greyFile(), 16000, 16000),
                "bad.jpg is damaged: the file is too short for a picture of 16000 x 16000 pixels."},
        BadCase{"hugeSizeLongFile", paddedTo(withSize(greyFile(), 60000, 60000), kHuge),
                "bad.jpg is not supported: its 60000 x 60000 pixels need more than 1 GiB of memory."},
        // 400 MB of pixels, but a progressive file is also held whole as 800 MB of coefficients.
        BadCase{"progressiveWithCoefficientsTooLarge", paddedTo(withSize(progressive(0), 20000, 20000), kHuge),
                "bad.jpg is not supported: its 20000 x 20000 pixels need more than 1 GiB of memory."}),
    [](const auto& param) { return std::string(param.param.name); });

// The picture comes with a damage note in libjpeg's words; a whole file gives none.
TEST(Jpeg, TruncatedFileKeepsWhatWasThereAndFillsTheRestGrey) {
    Bytes whole = encode(64, 64);
    Bytes bytes = cut(whole, scanData(whole) + 400);
    std::vector<std::string> damage;
    qav::ReadOptions options;
    options.damaged = [&damage](const std::string& reason) { damage.push_back(reason); };
    testing::internal::CaptureStderr();
    Picture picture = decodeJpeg(bytes, "t.jpg", options);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "libjpeg's warnings are not printed";
    EXPECT_EQ(damage, std::vector<std::string>{"Premature end of JPEG file"});
    Picture complete = decodeJpeg(whole, "w.jpg", options);
    EXPECT_EQ(damage.size(), 1u);
    for (int x = 0; x < 64; ++x) {
        EXPECT_EQ(picture.read(x, 0), complete.read(x, 0)) << x;
        EXPECT_EQ(picture.read(x, 63), rgb(128, 128, 128)) << x;
    }
}

// Decoding from an open file (through a small buffer) gives what decoding the bytes in memory gives,
// for whole and cut files, and a long decoding reports progress and stops when asked.
TEST(JpegFile, GivesWhatMemoryGivesAndStopsWhenAsked) {
    namespace fs = std::filesystem;
    const fs::path path = fs::temp_directory_path() / ("qav-jpeg-" + std::to_string(::getpid()) + ".jpg");
    EncodeOptions progressiveOptions;
    progressiveOptions.progressive = true;
    const Bytes whole = encode(700, 300, progressiveOptions);
    for (const Bytes& bytes : {whole, cut(whole, whole.size() / 2), encode(300, 200), cut(sample(), 100)}) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        InputFile file(path.string(), kMaxPictureFileBytes);
        std::string fromMemory, fromFile;
        Picture a, b;
        try {
            a = decodeJpeg(bytes, "f.jpg");
        } catch (const Error& e) {
            fromMemory = e.what();
        }
        try {
            b = decodeJpegFile(file, "f.jpg");
        } catch (const Error& e) {
            fromFile = e.what();
        }
        EXPECT_EQ(fromFile, fromMemory);
        EXPECT_TRUE(b.sameAs(a));
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(whole.data()), std::streamsize(whole.size()));
    InputFile file(path.string(), kMaxPictureFileBytes);
    std::vector<std::uint64_t> seen;
    ReadOptions options;
    options.progress = [&](std::uint64_t done, std::uint64_t total) {
        EXPECT_LE(done, total);
        seen.push_back(done);
        return seen.size() < 5;
    };
    EXPECT_THROW(decodeJpegFile(file, "f.jpg", options), Stopped);
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    fs::remove(path);
}

}  // namespace
