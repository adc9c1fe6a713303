/*
 * Tests the BMP codec. Each pixel format is written and read back, and the header fields other
 * programs rely on are checked. A field-by-field Bmp builder makes layouts and damage the writer
 * never produces, and a table of bad files pins each exact error message. Parameterised RLE4 and
 * RLE8 cases check decoding. Reading through readBmpFile from a temporary file is compared with
 * reading from memory, alongside the caller's size cap and a progress callback that can stop the
 * read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>

#include <unistd.h>

#include "image/codecs/bmp.h"
#include "image/error.h"
#include "test_pictures.h"

namespace {

using qav::ChannelMasks;
using qav::Picture;
using qav::PixelFormat;
using qav::rgb;

// Reads a little-endian 32-bit field at a byte offset; callers keep the four bytes inside the
// vector.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 | std::uint32_t(b[at + 3]) << 24;
}
std::uint32_t le16(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] | std::uint32_t(b[at + 1]) << 8; }

// ---- Writing and reading back

struct RoundTrip {
    const char* name;
    PixelFormat format;
    std::vector<qav::Colour> palette;
    ChannelMasks masks;
    // Bits per pixel for Custom pictures; the other rows pass 32, and patterned receives it along
    // with the masks.
    int customBits;
    // 0 is uncompressed and 3 is bit fields, with three masks after the 40-byte header.
    std::uint32_t compression;  // what the file must say
};

// Bit16 must be written with masks (compression 3), since 16-bit data without them reads as Bit15.
// The FewColours rows check that a short palette is written at its own size.
const std::vector<RoundTrip> kRoundTrips = {
    {"Bit1", PixelFormat::Bit1, {rgb(10, 20, 30), rgb(200, 100, 50)}, {}, 32, 0},
    {"Bit4", PixelFormat::Bit4, qavtest::greyPalette(16), {}, 32, 0},
    {"Bit4FewColours", PixelFormat::Bit4, qavtest::greyPalette(5), {}, 32, 0},
    {"Bit8", PixelFormat::Bit8, qavtest::greyPalette(256), {}, 32, 0},
    {"Bit8FewColours", PixelFormat::Bit8, qavtest::greyPalette(100), {}, 32, 0},
    {"Bit15", PixelFormat::Bit15, {}, {}, 32, 0},
    {"Bit16", PixelFormat::Bit16, {}, {}, 32, 3},
    {"Bit24", PixelFormat::Bit24, {}, {}, 32, 0},
    {"Bit32", PixelFormat::Bit32, {}, {}, 32, 0},
    {"Custom16", PixelFormat::Custom, {}, {0x0F00, 0x00F0, 0x000F}, 16, 3},
    {"Custom32", PixelFormat::Custom, {}, {0x3FF00000, 0x000FFC00, 0x000003FF}, 32, 3},
};

// Lets gtest print the case by its name in failure messages.
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

class BmpRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(BmpRoundTrip, ReadsBackTheSamePictureFromACorrectHeader) {
    const RoundTrip& c = GetParam();
    for (int width : {1, 3, 7, 33}) {  // every row padding
        SCOPED_TRACE(width);
        Picture picture = qavtest::patterned(width, 5, c.format, c.palette, c.masks, c.customBits);
        std::vector<std::uint8_t> file = qav::writeBmp(picture);
        Picture back = qav::readBmp(file, "t.bmp");
        EXPECT_TRUE(back.sameAs(picture));

        // The fields our own reader does not need, for the sake of other programs.
        const std::size_t maskBytes = c.compression == 3 ? 12 : 0;
        // A 14-byte file header, a 40-byte info header, 12 bytes of masks and 4 bytes per palette
        // entry come before the pixels. For 256 greys that makes 54 + 1024 = 1078.
        const std::size_t pixelOffset = 54 + maskBytes + 4 * c.palette.size();
        EXPECT_EQ(le32(file, 2), file.size());
        EXPECT_EQ(le32(file, 10), pixelOffset);
        EXPECT_EQ(le32(file, 14), 40u);
        EXPECT_EQ(le32(file, 22), 5u);  // positive height: bottom-up rows
        EXPECT_EQ(le16(file, 26), 1u);
        EXPECT_EQ(int(le16(file, 28)), picture.bitCount());
        EXPECT_EQ(le32(file, 30), c.compression);
        // The image-size field must equal the picture's bytes, and the pixel data must end the
        // file exactly.
        EXPECT_EQ(le32(file, 34), picture.byteCount());
        EXPECT_EQ(le32(file, 46), c.palette.size());
        EXPECT_EQ(file.size(), pixelOffset + picture.byteCount());
    }
}

INSTANTIATE_TEST_SUITE_P(AllFormats, BmpRoundTrip, testing::ValuesIn(kRoundTrips),
                         [](const testing::TestParamInfo<RoundTrip>& param) { return std::string(param.param.name); });

// The device-dependent picture has no BMP form, so it must come back as a 1-bit picture with a
// black-then-white palette and the same pixels.
TEST(BmpWrite, DeviceMonochromeBecomesOneBitBlackAndWhite) {
    Picture picture = qavtest::patterned(9, 4, PixelFormat::Device);
    Picture back = qav::readBmp(qav::writeBmp(picture), "t.bmp");
    ASSERT_EQ(back.format(), PixelFormat::Bit1);
    EXPECT_EQ(std::vector<qav::Colour>(back.palette().begin(), back.palette().end()),
              (std::vector<qav::Colour>{rgb(0, 0, 0), rgb(255, 255, 255)}));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x) EXPECT_EQ(back.read(x, y), picture.read(x, y)) << x << "," << y;
}

TEST(BmpWrite, RowPaddingIsZeroWhateverThePictureHeldThere) {
    // A reader fills only the pixels of a picture made for overwriting; the file must not show the rest.
    for (qav::PixelFormat format : {qav::PixelFormat::Bit24, qav::PixelFormat::Bit8, qav::PixelFormat::Bit1}) {
        // A picture made for overwriting starts with undefined bytes; every byte, padding
        // included, is set to 0xAB so leaked padding would show.
        qav::Picture picture(qav::kForOverwrite, 5, 3, format);
        for (int y = 0; y < 3; ++y) std::fill(picture.row(y), picture.row(y) + picture.stride(), std::uint8_t(0xAB));
        // Bytes of a row that hold pixels: 5 pixels use 15 bytes at 24 bits, 5 at 8 bits and 1 at
        // 1 bit.
        const std::size_t used = (5 * std::size_t(picture.bitCount()) + 7) / 8;
        std::vector<std::uint8_t> file = qav::writeBmp(picture);
        // The pixel data ends the file, so it starts byteCount bytes before the end.
        const std::size_t pixels = file.size() - picture.byteCount();
        for (int y = 0; y < 3; ++y)
            for (std::size_t i = used; i < picture.stride(); ++i)
                EXPECT_EQ(file[pixels + std::size_t(y) * picture.stride() + i], 0) << int(format) << " row " << y;
    }
}

// Pictures with zero width, zero height or both, and the default picture, must survive a write and
// a read.
TEST(BmpWrite, EmptyPicturesRoundTrip) {
    for (auto [width, height] : {std::pair{0, 0}, {0, 6}, {6, 0}}) {
        Picture picture(width, height, PixelFormat::Bit24);
        Picture back = qav::readBmp(qav::writeBmp(picture), "t.bmp");
        EXPECT_TRUE(back.sameAs(picture)) << width << " x " << height;
    }
    Picture none;  // the program's picture before anything is opened
    Picture back = qav::readBmp(qav::writeBmp(none), "t.bmp");
    EXPECT_TRUE(back.empty());
}

TEST(BmpWrite, PalettedPictureWithoutPaletteGetsOneBlackEntry) {
    Picture picture(3, 2, PixelFormat::Bit8);  // zero colours could not be written: 0 means "all"
    Picture back = qav::readBmp(qav::writeBmp(picture), "t.bmp");
    ASSERT_EQ(back.palette().size(), 1u);
    // Index 0 then reads as black.
    EXPECT_EQ(back.palette()[0], rgb(0, 0, 0));
    EXPECT_EQ(back.read(2, 1), rgb(0, 0, 0));
}

// ---- Hand-built files

// A BMP file put together field by field, for the cases that our writer never makes.
class Bmp {
public:
    // Each setter returns the builder so calls chain; unset fields keep the defaults below.
    Bmp& headerSize(std::uint32_t v) { return headerSize_ = v, *this; }
    Bmp& size(std::int32_t width, std::int32_t height) { return width_ = width, height_ = height, *this; }
    Bmp& bits(std::uint32_t v) { return bits_ = v, *this; }
    Bmp& compression(std::uint32_t v) { return compression_ = v, *this; }
    Bmp& colourCount(std::uint32_t v) { return colourCount_ = v, *this; }
    Bmp& masks(std::vector<std::uint32_t> v) {
        return masks_ = std::move(v), *this;
    }  // in a header of 52 bytes or more, else after it
    Bmp& palette(std::vector<qav::Colour> v) { return palette_ = std::move(v), *this; }
    Bmp& pixels(std::vector<std::uint8_t> v) { return pixels_ = std::move(v), *this; }
    Bmp& pixelOffset(std::uint32_t v) { return pixelOffset_ = v, *this; }  // else right after the palette

    // Lays out the 14-byte file header with zero size and reserved fields, then the 40 standard
    // info fields with zero image size, resolution and important-colour count. resize pads a
    // longer header with zeros or cuts a shorter one to headerSize. After it come the masks when
    // they live outside the header, the palette as blue-green-red-zero entries, and the pixels.
    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> b;
        auto put32 = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
        };
        auto put16 = [&](std::uint32_t v) {
            b.push_back(std::uint8_t(v));
            b.push_back(std::uint8_t(v >> 8));
        };
        // A header of 52 bytes or more has room for the three masks right after the 40 standard
        // bytes.
        const bool masksInside = headerSize_ >= 52;
        // The default pixel offset: for pal8, 14 + 40 + 4 × 4 = 70.
        const std::size_t offset = 14 + headerSize_ + (masksInside ? 0 : 4 * masks_.size()) + 4 * palette_.size();
        b.push_back('B');
        b.push_back('M');
        put32(0);
        put32(0);
        put32(pixelOffset_.value_or(std::uint32_t(offset)));
        put32(headerSize_);
        put32(std::uint32_t(width_));
        put32(std::uint32_t(height_));
        put16(1);
        put16(bits_);
        put32(compression_);
        put32(0);
        put32(0);
        put32(0);
        put32(colourCount_);
        put32(0);
        if (masksInside)
            for (std::uint32_t m : masks_) put32(m);
        b.resize(14 + headerSize_);
        if (!masksInside)
            for (std::uint32_t m : masks_) put32(m);
        for (qav::Colour c : palette_)
            put32(std::uint32_t(qav::blueOf(c) | qav::greenOf(c) << 8 | qav::redOf(c) << 16));
        b.insert(b.end(), pixels_.begin(), pixels_.end());
        return b;
    }

private:
    // The defaults make a 4 × 2, 8-bit, uncompressed file, whose rows are 4 bytes with no padding.
    std::uint32_t headerSize_ = 40;
    std::int32_t width_ = 4, height_ = 2;
    std::uint32_t bits_ = 8;
    std::uint32_t compression_ = 0;
    std::uint32_t colourCount_ = 0;
    std::vector<std::uint32_t> masks_;
    std::vector<qav::Colour> palette_;
    std::vector<std::uint8_t> pixels_;
    // Empty means the offset computed in bytes().
    std::optional<std::uint32_t> pixelOffset_;
};

// Palette entry i is (i, 0, 0), so the red of a pixel is its index.
std::vector<qav::Colour> indexPalette(int entries) {
    std::vector<qav::Colour> p;
    for (int i = 0; i < entries; ++i) p.push_back(rgb(i, 0, 0));
    return p;
}

// Reads each pixel's red, which is its index under indexPalette.
std::vector<std::vector<int>> indexesOf(const Picture& picture) {  // top row first
    std::vector<std::vector<int>> rows;
    for (int y = 0; y < picture.height(); ++y) {
        rows.emplace_back();
        for (int x = 0; x < picture.width(); ++x) rows.back().push_back(qav::redOf(picture.read(x, y)));
    }
    return rows;
}

struct BadFile {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* message;
};

// Takes the vector by value and truncates the copy to size bytes.
std::vector<std::uint8_t> cut(std::vector<std::uint8_t> b, std::size_t size) {
    b.resize(size);
    return b;
}

std::vector<BadFile> badFiles() {
    // A valid baseline: 4 × 2 pixels, all index 1, and 78 bytes in all; each bad file changes one
    // thing about it.
    auto pal8 = [] { return Bmp().palette(indexPalette(4)).pixels(std::vector<std::uint8_t>(8, 1)); };
    auto fields = [](std::vector<std::uint32_t> masks, std::uint32_t bits) {
        return Bmp().bits(bits).compression(3).masks(std::move(masks)).pixels(std::vector<std::uint8_t>(32));
    };
    // A 64-byte header is the OS/2 one, where compression 3 means Huffman rather than bit fields.
    Bmp os2Huffman = Bmp().headerSize(64).bits(1).compression(3).palette(indexPalette(2)).pixels({0, 0, 0, 0});
    // 30000² one-byte pixels are 900,000,000 bytes, under the default 1 GiB cap, so the file is
    // refused for being far too short rather than for size.
    Bmp tallAndTiny = pal8().size(30000, 30000);  // 900 MB promised by a file of 80 bytes
    // 70000² bytes are about 4.9 × 10⁹, over the 1 GiB cap.
    Bmp wide = pal8().size(70000, 70000);
    Bmp negativeWidth = pal8().size(-4, 2);
    // An offset of 200 lies past the end of the 78-byte file; an offset of 40 falls inside the 54
    // header bytes.
    Bmp offsetPastEnd = pal8().pixelOffset(200);
    Bmp offsetInHeader = pal8().pixelOffset(40);
    Bmp noPalette = pal8().palette({});
    Bmp depth3 = pal8().bits(3);
    Bmp depth64 = Bmp().bits(64).pixels(std::vector<std::uint8_t>(64));
    Bmp rle8At24 = Bmp().bits(24).compression(1).pixels({0, 1});
    Bmp jpeg = Bmp().bits(0).compression(4).pixels({0xFF, 0xD8});
    Bmp png = Bmp().bits(0).compression(5).pixels({0x89, 'P'});
    Bmp unknownCompression = Bmp().bits(24).compression(9).pixels(std::vector<std::uint8_t>(24));
    return {
        {"not BM", {'P', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0}, "x.bmp is not a BMP file."},
        {"shorter than a file header", {'B', 'M', 0, 0}, "x.bmp is not a BMP file."},
        {"empty", {}, "x.bmp is not a BMP file."},
        {"cut inside the header size", cut(pal8().bytes(), 16), "x.bmp is damaged: the file ends inside its header."},
        {"cut inside the header", cut(pal8().bytes(), 30), "x.bmp is damaged: the file ends inside its header."},
        {"cut inside the masks", cut(fields({0xF800, 0x7E0, 0x1F}, 16).bytes(), 60),
         "x.bmp is damaged: the file ends inside its header."},
        {"unknown header size", Bmp().headerSize(66).bytes(),
         "x.bmp is damaged: its header size 66 is not a known one."},
        {"pixel data past the end", offsetPastEnd.bytes(),
         "x.bmp is damaged: its pixel data lies past the end of the file."},
        {"pixel data inside the header", offsetInHeader.bytes(),
         "x.bmp is damaged: its pixel data overlaps its header."},
        {"no palette", noPalette.bytes(), "x.bmp is damaged: its colour palette is missing."},
        {"huge picture in a tiny file", tallAndTiny.bytes(),
         "x.bmp is damaged: the file ends before half of its pixel data."},
        {"over 1 GiB", wide.bytes(),
         "x.bmp is not supported: its 70000 x 70000 pixels need more than 1 GiB of memory."},
        {"negative width", negativeWidth.bytes(), "x.bmp is damaged: its width is negative."},
        {"3 bits per pixel", depth3.bytes(), "x.bmp is damaged: its bit depth 3 is not a valid one."},
        {"64 bits per pixel", depth64.bytes(), "x.bmp is not supported: 64-bit pixels cannot be read."},
        {"RLE8 at 24 bits", rle8At24.bytes(), "x.bmp is damaged: its compression does not fit its 24-bit pixels."},
        {"JPEG inside", jpeg.bytes(),
         "x.bmp is not supported: it holds a JPEG picture, which cannot be read from a BMP file."},
        {"PNG inside", png.bytes(),
         "x.bmp is not supported: it holds a PNG picture, which cannot be read from a BMP file."},
        {"OS/2 Huffman", os2Huffman.bytes(), "x.bmp is not supported: Huffman-compressed pictures cannot be read."},
        {"unknown compression", unknownCompression.bytes(),
         "x.bmp is not supported: its compression method 9 is unknown."},
        {"bit fields at 8 bits", fields({0xE0, 0x1C, 0x3}, 8).bytes(),
         "x.bmp is damaged: colour masks need 16-bit or 32-bit pixels."},
        {"zero masks", fields({0, 0, 0}, 32).bytes(), "x.bmp is damaged: its colour masks are all empty."},
        {"overlapping masks", fields({0xFF0000, 0x00FFFF, 0xFF}, 32).bytes(),
         "x.bmp is damaged: its colour masks overlap."},
        {"masks wider than 16 bits", fields({0xFF0000, 0xFF00, 0xFF}, 16).bytes(),
         "x.bmp is damaged: its colour masks do not fit 16-bit pixels."},
    };
}

// Every file must throw qav::Error with exactly its message; a read that succeeds counts as a
// failure.
TEST(BmpRead, RefusesBadFilesWithAClearMessage) {
    for (const BadFile& bad : badFiles()) {
        SCOPED_TRACE(bad.what);
        try {
            qav::readBmp(bad.bytes, "x.bmp");
            ADD_FAILURE() << "read without an error";
        } catch (const qav::Error& e) {
            EXPECT_STREQ(e.what(), bad.message);
        }
    }
}

// Each case runs with a 40-byte header, masks after it, and a 124-byte header, masks inside.
// Thirty-two bytes of pixels fill 4 × 2 pixels at the deepest, 32 bits.
TEST(BmpRead, BitDepthAndMasksChooseTheFormat) {
    struct Case {
        std::uint32_t bits, compression;
        std::vector<std::uint32_t> masks;
        PixelFormat format;
    };
    const Case cases[] = {
        {1, 0, {}, PixelFormat::Bit1},  // never device-dependent
        {2, 0, {}, PixelFormat::Bit4},  // no 2-bit format: widened
        {4, 0, {}, PixelFormat::Bit4},
        {8, 0, {}, PixelFormat::Bit8},
        {16, 0, {}, PixelFormat::Bit15},
        {16, 3, {0x7C00, 0x3E0, 0x1F}, PixelFormat::Bit15},
        {16, 3, {0xF800, 0x7E0, 0x1F}, PixelFormat::Bit16},
        {16, 3, {0x1F, 0x7E0, 0xF800}, PixelFormat::Custom},
        {16, 6, {0x0F00, 0xF0, 0xF, 0xF000}, PixelFormat::Custom},  // the alpha mask is skipped
        {24, 0, {}, PixelFormat::Bit24},
        {32, 0, {}, PixelFormat::Bit32},
        {32, 3, {0xFF0000, 0xFF00, 0xFF}, PixelFormat::Bit32},
        {32, 3, {0xFF, 0xFF00, 0xFF0000}, PixelFormat::Custom},
    };
    for (const Case& c : cases) {
        for (std::uint32_t headerSize : {40u, 124u}) {
            SCOPED_TRACE(testing::Message()
                         << c.bits << " bits, compression " << c.compression << ", header " << headerSize);
            // Paletted depths get two entries, so the palette-size check below has a number to
            // compare.
            Bmp bmp = Bmp()
                          .headerSize(headerSize)
                          .bits(c.bits)
                          .compression(c.compression)
                          .masks(c.masks)
                          .palette(c.bits <= 8 ? indexPalette(2) : std::vector<qav::Colour>{})
                          .pixels(std::vector<std::uint8_t>(32, 0x55));
            Picture p = qav::readBmp(bmp.bytes(), "t.bmp");
            EXPECT_EQ(p.format(), c.format);
            if (c.format == PixelFormat::Custom) {
                EXPECT_EQ(p.masks(), (ChannelMasks{c.masks[0], c.masks[1], c.masks[2]}));
            }
            if (c.bits <= 8) {
                EXPECT_EQ(p.palette().size(), 2u);
            }
        }
    }
}

TEST(BmpRead, TwoBitPixelsKeepTheirIndexes) {
    // 0b00011011 0b11100100: indexes 0 1 2 3 3 2 1 0
    Bmp bmp = Bmp().size(8, 1).bits(2).palette(indexPalette(4)).pixels({0x1B, 0xE4, 0, 0});
    EXPECT_EQ(indexesOf(qav::readBmp(bmp.bytes(), "t.bmp")), (std::vector<std::vector<int>>{{0, 1, 2, 3, 3, 2, 1, 0}}));
}

TEST(BmpRead, TopDownAndBottomUpRows) {
    // Each 2-pixel row is padded to 4 bytes. Stored bottom-up, the first row read is the bottom
    // one; a negative height stores the top row first.
    Bmp bmp = Bmp().size(2, 2).palette(indexPalette(4)).pixels({1, 1, 0, 0, 2, 2, 0, 0});
    EXPECT_EQ(indexesOf(qav::readBmp(bmp.bytes(), "t.bmp")), (std::vector<std::vector<int>>{{2, 2}, {1, 1}}));
    bmp.size(2, -2);
    EXPECT_EQ(indexesOf(qav::readBmp(bmp.bytes(), "t.bmp")), (std::vector<std::vector<int>>{{1, 1}, {2, 2}}));
}

// The palette is cut to the 3 entries that fit before the pixel data. Index 2 reads (4, 5, 6),
// while indexes 3 and 250 lie past the palette and read black.
TEST(BmpRead, PaletteIsCutAtThePixelDataAndIndexesPastItReadBlack) {
    // 200 colours declared, 3 stored before the pixel data.
    Bmp bmp =
        Bmp().size(4, 1).colourCount(200).palette({rgb(9, 8, 7), rgb(1, 2, 3), rgb(4, 5, 6)}).pixels({0, 2, 3, 250});
    Picture p = qav::readBmp(bmp.bytes(), "t.bmp");
    EXPECT_EQ(p.palette().size(), 3u);
    EXPECT_EQ(p.read(0, 0), rgb(9, 8, 7));
    EXPECT_EQ(p.read(1, 0), rgb(4, 5, 6));
    EXPECT_EQ(p.read(2, 0), rgb(0, 0, 0));
    EXPECT_EQ(p.read(3, 0), rgb(0, 0, 0));
}

// 9 of 12 bytes are present, more than half. The bottom two rows are whole, and the top row keeps
// its first pixel with the rest left at 0.
TEST(BmpRead, FileCutShortKeepsWhatIsThere) {
    // Three rows of 4 bytes, bottom-up; the file stops after the second row and one more byte.
    Bmp bmp = Bmp().size(4, 3).palette(indexPalette(8)).pixels({1, 1, 1, 1, 2, 2, 2, 2, 3});
    EXPECT_EQ(indexesOf(qav::readBmp(bmp.bytes(), "t.bmp")),
              (std::vector<std::vector<int>>{{3, 0, 0, 0}, {2, 2, 2, 2}, {1, 1, 1, 1}}));
}

// ---- RLE

struct RleCase {
    const char* what;
    std::uint32_t bits;
    std::vector<std::uint8_t> data;
    // Rows are listed top first while RLE fills the bottom row first, so the data's first line
    // ends up in the last row listed.
    std::vector<std::vector<int>> rows;  // indexes, top row first, of a 4 x 3 picture
};

const std::vector<RleCase> kRleCases = {
    {"runs and line ends", 8, {2, 5, 2, 6, 0, 0, 4, 7, 0, 0, 1, 9, 0, 1}, {{9, 0, 0, 0}, {7, 7, 7, 7}, {5, 5, 6, 6}}},
    {"run past the row end is cut off, not wrapped",
     8,
     {9, 5, 0, 0, 1, 6, 0, 1},
     {{0, 0, 0, 0}, {6, 0, 0, 0}, {5, 5, 5, 5}}},
    {"literal with padding", 8, {0, 3, 1, 2, 3, 0, 1, 4, 0, 1}, {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 2, 3, 4}}},
    {"literal past the row end",
     8,
     {0, 6, 1, 2, 3, 4, 5, 6, 0, 0, 1, 8, 0, 1},
     {{0, 0, 0, 0}, {8, 0, 0, 0}, {1, 2, 3, 4}}},
    {"delta skips pixels", 8, {1, 5, 0, 2, 2, 1, 1, 6, 0, 1}, {{0, 0, 0, 0}, {0, 0, 0, 6}, {5, 0, 0, 0}}},
    {"delta past the picture stops", 8, {1, 5, 0, 2, 0, 9, 1, 6}, {{0, 0, 0, 0}, {0, 0, 0, 0}, {5, 0, 0, 0}}},
    {"delta past the row end", 8, {0, 2, 200, 0, 1, 5, 0, 0, 1, 6}, {{0, 0, 0, 0}, {6, 0, 0, 0}, {0, 0, 0, 0}}},
    {"early end of picture", 8, {4, 5, 0, 1, 4, 6}, {{0, 0, 0, 0}, {0, 0, 0, 0}, {5, 5, 5, 5}}},
    {"lines past the picture", 8, {0, 0, 0, 0, 0, 0, 0, 0, 4, 5}, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
    {"data cut inside a literal", 8, {0, 4, 1, 2}, {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 2, 0, 0}}},
    {"data cut inside a delta", 8, {1, 3, 0, 2, 1}, {{0, 0, 0, 0}, {0, 0, 0, 0}, {3, 0, 0, 0}}},
    {"no data", 8, {}, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
    {"RLE4 runs alternate two indexes", 4, {3, 0x12, 0, 0, 9, 0x34}, {{0, 0, 0, 0}, {3, 4, 3, 4}, {1, 2, 1, 0}}},
    {"RLE4 literal", 4, {0, 3, 0x56, 0x70, 0, 1}, {{0, 0, 0, 0}, {0, 0, 0, 0}, {5, 6, 7, 0}}},
    {"RLE4 literal past the row end",
     4,
     {0, 6, 0x12, 0x34, 0x56, 0, 0, 0, 1, 0x70},
     {{0, 0, 0, 0}, {7, 0, 0, 0}, {1, 2, 3, 4}}},
};

void PrintTo(const RleCase& c, std::ostream* os) { *os << c.what; }

class BmpRle : public testing::TestWithParam<RleCase> {};

TEST_P(BmpRle, DecodesWithinThePicture) {
    const RleCase& c = GetParam();
    // 8-bit cases use compression 1 (RLE8) and 4-bit cases compression 2 (RLE4). Sixteen palette
    // entries keep every 4-bit index inside the palette.
    Bmp bmp = Bmp().size(4, 3).bits(c.bits).compression(c.bits == 8 ? 1 : 2).palette(indexPalette(16)).pixels(c.data);
    Picture p = qav::readBmp(bmp.bytes(), "t.bmp");
    EXPECT_EQ(p.format(), c.bits == 8 ? PixelFormat::Bit8 : PixelFormat::Bit4);
    EXPECT_EQ(indexesOf(p), c.rows);
}

// "runs and line ends" becomes runs_and_line_ends: test names hold letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, BmpRle, testing::ValuesIn(kRleCases), [](const testing::TestParamInfo<RleCase>& param) {
    std::string name = param.param.what;
    std::ranges::replace_if(
        name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
});

TEST(BmpRead, TopDownRleFillsFromTheTop) {
    // With a negative height, RLE fills the top row first, so the first run lands in row 0.
    Bmp bmp = Bmp().size(2, -2).compression(1).palette(indexPalette(8)).pixels({2, 5, 0, 0, 2, 6});
    EXPECT_EQ(indexesOf(qav::readBmp(bmp.bytes(), "t.bmp")), (std::vector<std::vector<int>>{{5, 5}, {6, 6}}));
}

}  // namespace

// ---- Reading from a file, the picture cap and progress

namespace readfile {

namespace fs = std::filesystem;

// A file that exists for one test.
struct TempFile {
    fs::path path;
    // The process id and the test's name keep tests and parallel runs from sharing a file; the
    // destructor removes it.
    explicit TempFile(const std::vector<std::uint8_t>& bytes)
        : path(fs::temp_directory_path() / ("qav-bmp-" + std::to_string(::getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name() + ".bmp")) {
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before it is read.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    ~TempFile() { fs::remove(path); }
};

// The temporary file outlives readBmpFile, since it is destroyed only when the function returns
// the picture.
Picture readFromFile(const std::vector<std::uint8_t>& bytes, const qav::ReadOptions& options = {}) {
    TempFile file(bytes);
    qav::InputFile input(file.path.string(), qav::kMaxPictureFileBytes);
    return qav::readBmpFile(input, "f.bmp", options);
}

// Rows go straight from the file into the picture, in pieces of many rows: the result is the one
// the reader gives from memory, for whole files, files cut short anywhere and either row order.
TEST(BmpReadFile, GivesWhatTheReaderGivesFromMemory) {
    Picture wide = qavtest::patterned(1500, 700, PixelFormat::Bit24);  // 4.5 MB: several pieces
    std::vector<std::uint8_t> whole = qav::writeBmp(wide);
    std::vector<std::uint8_t> topDown = whole;
    {
        // The same rows, stored top-down.
        const std::size_t offset = le32(whole, 10), stride = wide.stride();
        topDown[22] = 0x44, topDown[23] = 0xFD, topDown[24] = 0xFF, topDown[25] = 0xFF;  // height -700
        // The writer stored the rows bottom-up, so they are copied back in top-first order to
        // match the negative height.
        for (int y = 0; y < 700; ++y)
            std::copy_n(wide.row(y), stride, topDown.begin() + std::ptrdiff_t(offset + std::size_t(y) * stride));
    }
    // A 9-pixel 2-bit row needs 18 bits, padded to 4 bytes; the 9 bytes given hold two whole rows
    // and one byte of the third.
    Bmp twoBits = Bmp().size(9, 3).bits(2).palette(indexPalette(4)).pixels({0x1B, 0xE4, 0x40, 0, 0xFF, 0, 0, 0, 0x1B});
    // These cover a whole file, one cut by a single byte, one cut mid-row, a top-down file whole
    // and cut, a cut 2-bit file, and an odd-width 4-bit file.
    const std::vector<std::vector<std::uint8_t>> files = {
        whole,
        cut(whole, whole.size() - 1),
        cut(whole, whole.size() * 2 / 3 + 7),
        topDown,
        cut(topDown, topDown.size() * 3 / 4 + 1),
        twoBits.bytes(),
        qav::writeBmp(qavtest::patterned(33, 17, PixelFormat::Bit4, qavtest::greyPalette(16)))};
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        Picture fromFile = readFromFile(files[i]);
        EXPECT_TRUE(fromFile.sameAs(qav::readBmp(files[i], "m.bmp")));
    }
    // Both row orders must also give back the original picture.
    EXPECT_TRUE(readFromFile(whole).sameAs(wide));
    EXPECT_TRUE(readFromFile(topDown).sameAs(wide));
}

TEST(BmpReadFile, ThePictureCapIsTheCallersChoice) {
    // 2000 × 2000 × 3 = 12,000,000 bytes, over a 4 MiB cap of 4,194,304.
    Bmp big = Bmp().size(2000, 2000).bits(24).pixels(std::vector<std::uint8_t>(2000 * 2000 * 3, 7));
    try {
        // The braces give the cap with no progress callback.
        qav::readBmp(big.bytes(), "x.bmp", {std::uint64_t(4) << 20, {}});
        ADD_FAILURE() << "read above the cap";
    } catch (const qav::Error& e) {
        EXPECT_STREQ(e.what(), "x.bmp is not supported: its 2000 x 2000 pixels need more than 4 MiB of memory.");
    }
    EXPECT_EQ(qav::readBmp(big.bytes(), "x.bmp").read(1999, 1999), rgb(7, 7, 7));  // the default cap is 1 GiB
}

// A long read tells how far it is and stops when asked: plain rows and a tiny RLE file that asks
// for a picture of 400 MB alike.
TEST(BmpReadFile, ProgressIsToldAndStopEndsTheRead) {
    Picture tall = qavtest::patterned(1000, 2000, PixelFormat::Bit24);
    // A 20000 × 20000 RLE8 picture needs 400,000,000 bytes but carries only two bytes of data.
    Bmp rle = Bmp().size(20000, 20000).compression(1).palette(indexPalette(2)).pixels({0, 1});
    for (const std::vector<std::uint8_t>& bytes : {qav::writeBmp(tall), rle.bytes()}) {
        std::vector<std::uint64_t> seen;
        qav::ReadOptions options;
        // The first call returns true and the second false, so the read must end with qav::Stopped
        // after exactly two reports, with done rising between them.
        options.progress = [&](std::uint64_t done, std::uint64_t total) {
            EXPECT_LE(done, total);
            seen.push_back(done);
            return seen.size() < 2;
        };
        EXPECT_THROW(readFromFile(bytes, options), qav::Stopped);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_LT(seen[0], seen[1]);
    }
}

}  // namespace readfile
