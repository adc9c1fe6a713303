/*
 * Tests the PNG reader and writer. Files of every PNG bit depth, colour type and interlacing are
 * made with ImageMagick's convert and must decode as ImageMagick decodes them. Pictures of every
 * format are written, read back and compared pixel by pixel. Good files are damaged on purpose and
 * must be refused with a clear message, both from a byte buffer through readPng and from disk
 * through InputFile and readPngFile. Also checked: the memory cap is applied before allocating, a
 * tiny memory limit is enough to refuse a lying chunk, and a progress callback can stop a read.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <optional>

#include "image/codecs/bmp.h"
#include "image/codecs/image_file.h"
#include "image/codecs/png.h"
#include "image/error.h"
#include "memory_limit.h"
#include "outside_tools.h"
#include "temp_folder.h"
#include "test_pictures.h"

namespace {

using qav::Picture;
using qav::PixelFormat;
using qav::rgb;

// ---- Every kind of file against ImageMagick's decoding

struct Kind {
    const char* name;
    const char* options;  // for convert, from the 16-bit RGBA source
    // The bit depth and colour type the made file must declare in its header: 0 grey, 2 RGB, 3
    // palette, 4 grey with alpha, 6 RGBA.
    int depth, colourType;
    bool interlaced;
    // Grey files of 2 bits come back as Bit4 and plain 16-bit grey as Bit8; with transparency,
    // 16-bit grey comes back as Bit24.
    PixelFormat format;  // of the picture read
    int tolerance;       // ImageMagick lays alpha over white in floating point
};

// A tolerance of 1 is given only to the kinds that carry alpha, since the expected pixels are then
// alpha laid over white.
const Kind kKinds[] = {
    {"Grey1", "-alpha off -colorspace gray -depth 1 -define png:bit-depth=1 -define png:color-type=0", 1, 0, false,
     PixelFormat::Bit1, 0},
    {"Grey2", "-alpha off -colorspace gray -depth 2 -define png:bit-depth=2 -define png:color-type=0", 2, 0, false,
     PixelFormat::Bit4, 0},
    {"Grey2Interlaced",
     "-alpha off -colorspace gray -depth 2 -interlace PNG -define png:bit-depth=2 -define png:color-type=0", 2, 0, true,
     PixelFormat::Bit4, 0},
    {"Grey4", "-alpha off -colorspace gray -depth 4 -define png:bit-depth=4 -define png:color-type=0", 4, 0, false,
     PixelFormat::Bit4, 0},
    {"Grey8", "-alpha off -colorspace gray -depth 8 -define png:color-type=0", 8, 0, false, PixelFormat::Bit8, 0},
    {"Grey8Transparent",
     "-alpha off -colorspace gray -depth 8 -fill black -draw 'point 3,3' -transparent black -define png:color-type=0",
     8, 0, false, PixelFormat::Bit8, 0},
    {"Grey16", "-alpha off -colorspace gray -depth 16 -define png:color-type=0", 16, 0, false, PixelFormat::Bit8, 0},
    {"Grey16Transparent",
     "-alpha off -colorspace gray -depth 16 -fill black -draw 'point 3,3' -transparent black -define png:color-type=0",
     16, 0, false, PixelFormat::Bit24, 0},
    {"Palette1", "-alpha off -colors 2 -define png:bit-depth=1 PNG8", 1, 3, false, PixelFormat::Bit1, 0},
    {"Palette2", "-alpha off -colors 4 -define png:bit-depth=2 PNG8", 2, 3, false, PixelFormat::Bit4, 0},
    {"Palette4", "-alpha off -colors 16 -define png:bit-depth=4 PNG8", 4, 3, false, PixelFormat::Bit4, 0},
    {"Palette4Interlaced", "-alpha off -colors 16 -define png:bit-depth=4 -interlace PNG PNG8", 4, 3, true,
     PixelFormat::Bit4, 0},
    {"Palette8", "-alpha off -colors 200 PNG8", 8, 3, false, PixelFormat::Bit8, 0},
    {"Palette8Transparent", "-channel A -threshold 50% +channel -colors 100 PNG8", 8, 3, false, PixelFormat::Bit8, 1},
    {"Rgb8", "-alpha off -depth 8 -define png:color-type=2", 8, 2, false, PixelFormat::Bit24, 0},
    {"Rgb8Interlaced", "-alpha off -depth 8 -interlace PNG -define png:color-type=2", 8, 2, true, PixelFormat::Bit24,
     0},
    {"Rgb8Transparent", "-alpha off -depth 8 -fill black -draw 'point 3,3' -transparent black -define png:color-type=2",
     8, 2, false, PixelFormat::Bit24, 0},
    {"Rgb16", "-alpha off -depth 16 -define png:color-type=2", 16, 2, false, PixelFormat::Bit24, 0},
    {"Rgb16Transparent",
     "-alpha off -depth 16 -fill black -draw 'point 3,3' -transparent black -define png:color-type=2", 16, 2, false,
     PixelFormat::Bit24, 0},
    {"GreyAlpha8", "-colorspace gray -depth 8 -define png:color-type=4", 8, 4, false, PixelFormat::Bit24, 1},
    {"GreyAlpha16", "-colorspace gray -depth 16 -define png:color-type=4", 16, 4, false, PixelFormat::Bit24, 1},
    {"Rgba8", "-depth 8 -define png:color-type=6", 8, 6, false, PixelFormat::Bit24, 1},
    {"Rgba8Interlaced", "-depth 8 -interlace PNG -define png:color-type=6", 8, 6, true, PixelFormat::Bit24, 1},
    {"Rgba16", "-depth 16 -define png:color-type=6", 16, 6, false, PixelFormat::Bit24, 1},
};

class PngDecoding : public testing::TestWithParam<Kind> {};

TEST_P(PngDecoding, MatchesImageMagick) {
    // A null folder means the files could not be made, usually because convert is missing, and the
    // test is skipped.
    const qavtest::TempFolder* folder = qavtest::madeFilesFolder();
    if (!folder) GTEST_SKIP() << qavtest::kNoConvert;
    const Kind& kind = GetParam();
    std::string options = kind.options;
    std::string prefix;
    // The trailing word is removed along with its space, five characters, and becomes a prefix of
    // the output path, where ImageMagick reads it as the output format.
    if (options.ends_with(" PNG8")) {  // PNG8: before the name asks for a palette file
        options.resize(options.size() - 5);
        prefix = "PNG8:";
    }
    const std::string path = folder->file(std::string(kind.name) + ".png");
    qavtest::runCommand("convert " + folder->file("source.pam") + " " + options + " " + prefix + path);
    const std::vector<std::uint8_t> file = qavtest::fileBytes(path);
    // The file is of the kind this case is about.
    ASSERT_GT(file.size(), 33u);
    ASSERT_EQ(file[24], kind.depth);
    ASSERT_EQ(file[25], kind.colourType);
    ASSERT_EQ(file[28], kind.interlaced ? 1 : 0);

    const Picture picture = qav::readPng(file, "t.png");
    qavtest::expectLikeImageMagick(picture, path, kind.format, kind.tolerance);

    // The file read through the program's file reader gives the same picture.
    qav::InputFile input(path, qav::kMaxPictureFileBytes);
    EXPECT_TRUE(qav::readPngFile(input, "t.png").sameAs(picture));
}

INSTANTIATE_TEST_SUITE_P(AllKinds, PngDecoding, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<Kind>& param) { return std::string(param.param.name); });

// ---- Round trips

struct RoundTrip {
    // A picture format to write and the IHDR bit depth and colour type the written PNG must
    // declare: every palette format is written as an indexed file, and every direct-colour format
    // as 8-bit RGB.
    const char* name;
    PixelFormat format;
    std::vector<qav::Colour> palette;
    qav::ChannelMasks masks;
    int customBits;
    int depth, colourType;  // what the file must say
};

// Device pictures are written as 1-bit palette files and read back as Bit1. The FewColours cases
// check that a short palette is kept at its own length and not padded.
const std::vector<RoundTrip> kRoundTrips = {
    {"Device", PixelFormat::Device, {}, {}, 32, 1, 3},
    {"Bit1", PixelFormat::Bit1, {rgb(10, 20, 30), rgb(200, 100, 50)}, {}, 32, 1, 3},
    {"Bit4", PixelFormat::Bit4, qavtest::greyPalette(16), {}, 32, 4, 3},
    {"Bit4FewColours", PixelFormat::Bit4, qavtest::greyPalette(5), {}, 32, 4, 3},
    {"Bit8", PixelFormat::Bit8, qavtest::greyPalette(256), {}, 32, 8, 3},
    {"Bit8FewColours", PixelFormat::Bit8, qavtest::greyPalette(100), {}, 32, 8, 3},
    {"Bit15", PixelFormat::Bit15, {}, {}, 32, 8, 2},
    {"Bit16", PixelFormat::Bit16, {}, {}, 32, 8, 2},
    {"Bit24", PixelFormat::Bit24, {}, {}, 32, 8, 2},
    {"Bit32", PixelFormat::Bit32, {}, {}, 32, 8, 2},
    {"Custom16", PixelFormat::Custom, {}, {0x0F00, 0x00F0, 0x000F}, 16, 8, 2},
    {"Custom32", PixelFormat::Custom, {}, {0x3FF00000, 0x000FFC00, 0x000003FF}, 32, 8, 2},
};

class PngRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(PngRoundTrip, ReadsBackTheSameColours) {
    const RoundTrip& c = GetParam();
    // At 1 bit per pixel, rows of 1, 3 and 7 pixels leave different numbers of bits in the last
    // byte, and 33 pixels is four whole bytes and one bit. Odd widths also leave half a byte at 4
    // bits.
    for (int width : {1, 3, 7, 33}) {  // every packing of a row's last byte
        SCOPED_TRACE(width);
        const Picture picture = qavtest::patterned(width, 5, c.format, c.palette, c.masks, c.customBits);
        const std::vector<std::uint8_t> file = qav::writePng(picture);
        ASSERT_GT(file.size(), 33u);
        EXPECT_EQ(file[24], c.depth);
        EXPECT_EQ(file[25], c.colourType);
        const Picture back = qav::readPng(file, "t.png");
        ASSERT_EQ(back.width(), width);
        ASSERT_EQ(back.height(), 5);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < width; ++x) ASSERT_EQ(back.read(x, y), picture.read(x, y)) << x << "," << y;
        // std::ranges::equal also compares lengths, so the palette read back must have the same
        // number of entries.
        if (c.depth < 8 || c.colourType == 3) {
            // Palette pictures come back in their own format with their own palette.
            EXPECT_EQ(back.format(), c.format == PixelFormat::Device ? PixelFormat::Bit1 : c.format);
            EXPECT_TRUE(std::ranges::equal(back.palette(), picture.palette()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllFormats, PngRoundTrip, testing::ValuesIn(kRoundTrips),
                         [](const testing::TestParamInfo<RoundTrip>& param) { return std::string(param.param.name); });

// Column 3 holds index 9 and the other columns index 0, the only entry.
TEST(PngWrite, IndexesBeyondThePaletteGetTheBlackTheyReadAs) {
    Picture picture(4, 1, PixelFormat::Bit8, {rgb(1, 2, 3)});
    picture.row(0)[3] = 9;  // beyond the one entry: reads as black
    // The writer must store a real colour for index 9 so that the file reads back black, as the
    // picture itself reads.
    const Picture back = qav::readPng(qav::writePng(picture), "t.png");
    EXPECT_EQ(back.read(0, 0), rgb(1, 2, 3));
    EXPECT_EQ(back.read(3, 0), rgb(0, 0, 0));
}

TEST(PngWrite, SavesSafelyAndRefusesAnEmptyPicture) {
    qavtest::TempFolder folder;
    const std::string path = folder.file("out.png");
    // An empty picture is refused before anything is created at the path.
    EXPECT_THROW(qav::savePngFile(Picture(), path), qav::Error);
    EXPECT_FALSE(std::filesystem::exists(path));
    const Picture picture = qavtest::patterned(40, 30, PixelFormat::Bit24);
    qav::savePngFile(picture, path);
    EXPECT_TRUE(qav::readPng(qavtest::fileBytes(path), "out.png").sameAs(picture));
    // A single entry in the folder shows the save left no temporary file beside out.png.
    EXPECT_EQ(folder.entries(), 1);  // no temporary file left
}

// ---- Hostile files

std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // PNG stores lengths, sizes and CRCs big-endian.
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Writes v big-endian, most significant byte first.
void putBe32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
}

// Sets the chunk's checksum right after its data was changed.
void fixCrc(std::vector<std::uint8_t>& b, std::size_t chunkStart) {
    const std::uint32_t length = be32(b, chunkStart);
    // A chunk's CRC covers its four type bytes and its data, starting just after the length, and
    // is stored right after the data.
    const uLong crc = crc32(0, b.data() + chunkStart + 4, uInt(length + 4));
    putBe32(b, chunkStart + 8 + length, std::uint32_t(crc));
}

// Walks the chunks from the end of the 8-byte signature, stepping 12 bytes of length, type and CRC
// plus the data length. Returns b.size() when no chunk of that type is found.
std::size_t findChunk(const std::vector<std::uint8_t>& b, const char* type) {
    for (std::size_t at = 8; at + 12 <= b.size(); at += 12 + be32(b, at))
        if (std::equal(type, type + 4, b.begin() + std::ptrdiff_t(at + 4))) return at;
    return b.size();
}

struct Hostile {
    const char* name;
    // make takes a copy of a good file and returns it damaged.
    std::vector<std::uint8_t> (*make)(std::vector<std::uint8_t> good);
    const char* message;  // a part of the message
};

// Each message is matched as a substring of the error text.
const Hostile kHostile[] = {
    {"Empty", [](std::vector<std::uint8_t>) { return std::vector<std::uint8_t>{}; }, "t.png is not a PNG file."},
    {"OnlySignature",
     [](std::vector<std::uint8_t> b) {
         b.resize(8);
         return b;
     },
     "t.png is damaged: the file ends too early."},
    {"CutInPictureData",
     [](std::vector<std::uint8_t> b) {
         // Keeps the IDAT chunk's 8-byte header and only its first 32 data bytes.
         b.resize(findChunk(b, "IDAT") + 40);
         return b;
     },
     "t.png is damaged"},
    {"CutInTheLastChecksum",
     [](std::vector<std::uint8_t> b) {
         // A PNG ends with the 12-byte IEND chunk, so cutting 14 bytes removes it and the last two
         // bytes of the chunk before.
         b.resize(b.size() - 14);
         return b;
     },
     "t.png is damaged: the file ends too early."},
    {"BadCrcInPictureData",
     [](std::vector<std::uint8_t> b) {
         const std::size_t at = findChunk(b, "IDAT");
         // Flips one bit of the IDAT chunk's stored CRC; the data stays as it was.
         b[at + 8 + be32(b, at)] ^= 0x40;
         return b;
     },
     "t.png is damaged: a chunk's checksum (CRC) does not match its data."},
    {"BadCrcInHeader",
     [](std::vector<std::uint8_t> b) {
         // Byte 29 is the first byte of the IHDR CRC.
         b[29] ^= 1;
         return b;
     },
     "t.png is damaged"},
    {"HugeDimensions",
     [](std::vector<std::uint8_t> b) {
         // Width and height of 100000 are written and the IHDR CRC fixed, so the size alone must
         // be what gets the file refused.
         putBe32(b, 16, 100000);
         putBe32(b, 20, 100000);
         fixCrc(b, 8);
         return b;
     },
     "t.png is damaged: the file is too short for a picture of 100000 x 100000 pixels."},
    {"LargerThanItsData",
     [](std::vector<std::uint8_t> b) {
         // The good picture has 40 rows; 3000 leaves rows that the data cannot fill.
         putBe32(b, 20, 3000);  // a few more rows than the compressed data holds
         fixCrc(b, 8);
         return b;
     },
     "t.png is damaged"},
    {"HugePalette",
     [](std::vector<std::uint8_t> b) {
         // A PLTE of 300 entries for 8-bit indexes, which allow 256.
         const std::size_t at = findChunk(b, "PLTE");
         const std::uint32_t length = be32(b, at);
         // A new PLTE of 900 zero bytes, 300 entries of 3 bytes, takes the type bytes of the old
         // one, replaces it and gets a fixed CRC.
         std::vector<std::uint8_t> chunk(12 + 900, 0);
         putBe32(chunk, 0, 900);
         std::copy(b.begin() + std::ptrdiff_t(at + 4), b.begin() + std::ptrdiff_t(at + 8), chunk.begin() + 4);
         b.erase(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + 12 + length));
         b.insert(b.begin() + std::ptrdiff_t(at), chunk.begin(), chunk.end());
         fixCrc(b, at);
         return b;
     },
     "t.png is damaged"},
    {"TextChunkLongerThanTheFile",
     [](std::vector<std::uint8_t> b) {
         // Only a chunk header goes in before IDAT: a length of 0x7FFFFFFF and the type tEXt, with
         // no data or CRC, so the claimed length runs far past the file's end.
         std::vector<std::uint8_t> chunk(8);
         putBe32(chunk, 0, 0x7FFFFFFF);
         std::copy_n("tEXt", 4, chunk.begin() + 4);
         b.insert(b.begin() + std::ptrdiff_t(findChunk(b, "IDAT")), chunk.begin(), chunk.end());
         return b;
     },
     "t.png is damaged: its chunks claim more than the file can hold."},
};

class PngHostile : public testing::TestWithParam<Hostile> {};

TEST_P(PngHostile, IsRefusedWithAClearMessage) {
    // An 8-bit grey palette picture, so the written file has the PLTE chunk that the HugePalette
    // case replaces.
    const Picture good = qavtest::patterned(50, 40, PixelFormat::Bit8, qavtest::greyPalette(256));
    const std::vector<std::uint8_t> bytes = GetParam().make(qav::writePng(good));
    try {
        qav::readPng(bytes, "t.png");
        FAIL() << "read without complaint";
    } catch (const qav::Error& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
    // The file reader says the same.
    qavtest::TempFolder folder;
    // The same damaged bytes are written to disk, so the file path is checked as well.
    qavtest::writeFile(folder.file("t.png"),
                       std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    qav::InputFile input(folder.file("t.png"), qav::kMaxPictureFileBytes);
    EXPECT_THROW(qav::readPngFile(input, "t.png"), qav::Error);
}

INSTANTIATE_TEST_SUITE_P(Cases, PngHostile, testing::ValuesIn(kHostile),
                         [](const testing::TestParamInfo<Hostile>& param) { return std::string(param.param.name); });

TEST(PngRead, PictureCapIsCheckedBeforeAllocation) {
    const Picture picture = qavtest::patterned(300, 200, PixelFormat::Bit24);
    const std::vector<std::uint8_t> file = qav::writePng(picture);
    try {
        // 300 x 200 x 3 is 180000 bytes; a cap one byte lower must refuse the picture. 179999
        // bytes is about 175.8 KiB, and the message shows 175.
        qav::readPng(file, "big.png", {300 * 200 * 3 - 1, {}});
        FAIL();
    } catch (const qav::Error& e) {
        EXPECT_STREQ(e.what(), "big.png is not supported: its 300 x 200 pixels need more than 175 KiB of memory.");
    }
    // A cap exactly equal to the need is accepted.
    EXPECT_TRUE(qav::readPng(file, "big.png", {300 * 200 * 3, {}}).sameAs(picture));
}

#if !defined(__SANITIZE_ADDRESS__)
// The file whose text chunk once made the reader allocate 2 GiB is refused as damaged, from memory and
// from the file, within a few MB.
TEST(PngRead, AChunkLongerThanItsFileIsRefusedWithLittleMemory) {
    // QAV_FIXTURES_DIR comes from the build and names the folder of fixture files.
    const std::string path = std::string(QAV_FIXTURES_DIR) + "/crashers/text-chunk-claims-2-gib.png";
    const std::vector<std::uint8_t> bytes = qav::readFileBytes(path);
    std::vector<std::string> messages;
    // Both reads run under an 8 MiB limit and must fail with an Error, not by running out of
    // memory.
    EXPECT_FALSE(qavtest::runsOutOfMemory(std::size_t(8) << 20, [&] {
        for (bool fromFile : {false, true}) {
            try {
                if (fromFile)
                    qav::readPictureFile(path);
                else
                    qav::readPng(bytes, "text-chunk-claims-2-gib.png");
            } catch (const qav::Error& e) {
                messages.push_back(e.what());
            }
        }
    }));
    const std::string refused = "text-chunk-claims-2-gib.png is damaged: its chunks claim more than the file can hold.";
    // Both paths must give the same refusal, once each.
    EXPECT_EQ(messages, std::vector<std::string>(2, refused));
}
#endif

TEST(PngRead, StopEndsTheRead) {
    const std::vector<std::uint8_t> file = qav::writePng(qavtest::patterned(20, 300, PixelFormat::Bit24));
    qav::ReadOptions options;
    // A progress callback that returns false asks the reader to stop, and the read ends by
    // throwing Stopped.
    options.progress = [](std::uint64_t, std::uint64_t) { return false; };
    EXPECT_THROW(qav::readPng(file, "t.png", options), qav::Stopped);
}

}  // namespace
