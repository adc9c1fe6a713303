/*
 * Tests the TIFF reader in three ways. Each Kind of page is made from source.pam in a shared
 * folder with ImageMagick's convert, and with tiffcp where needed, checked through libtiff to have
 * the intended depth, compression, photometric and tiling, then read and compared with
 * ImageMagick's own decoding. Files from TiffBuilder, whole, cut short or with bad fields, must be
 * read, or refused with a qav::Error whose message names the file, with nothing left on stderr. A
 * JPEG strip broken halfway must give the picture plus a damage note. The tests that need made
 * files skip when madeFilesFolder gives none.
 */
#include <gtest/gtest.h>

#include <tiffio.h>

#include <optional>

#include "image/codecs/image_file.h"
#include "image/codecs/tiff.h"
#include "image/error.h"
#include "outside_tools.h"
#include "temp_folder.h"

namespace {

using qav::Picture;
using qav::PixelFormat;

// ---- Every kind of page against ImageMagick's decoding

struct Kind {
    const char* name;
    // Run in the test folder: makes OUT (the kind's file) from source.pam; BASE names a file between.
    const char* commands;
    // These are the bits per sample, compression and photometric values libtiff must find in the
    // file made.
    int bits, compression, photometric;
    bool tiled;
    PixelFormat format;  // of the picture read
    int tolerance;       // ImageMagick lays alpha over white and mixes inks in floating point
};

// This text replaces "@BILEVEL " and ends in a space, so the options that follow stay separate.
constexpr const char* kBilevel = "convert source.pam -alpha off -colorspace gray -threshold 50% ";

// Bilevel pages are read as Bit1, 2- and 4-bit grey and the 4-bit palette as Bit4, 8- and 16-bit
// grey and the 8-bit palette as Bit8, and every RGB, RGBA and CMYK page as Bit24. Only the JPEG,
// alpha and CMYK kinds allow a tolerance of 1.
const Kind kKinds[] = {
    {"BilevelNone", "convert source.pam -alpha off -colorspace gray -threshold 50% -depth 1 -compress none OUT", 1,
     COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK, false, PixelFormat::Bit1, 0},
    {"BilevelPackBits", "@BILEVEL -compress Group4 BASE && tiffcp -c packbits BASE OUT", 1, COMPRESSION_PACKBITS,
     PHOTOMETRIC_MINISWHITE, false, PixelFormat::Bit1, 0},
    {"BilevelG3", "@BILEVEL -compress Fax OUT", 1, COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE, false,
     PixelFormat::Bit1, 0},
    {"BilevelG4", "@BILEVEL -compress Group4 OUT", 1, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, false,
     PixelFormat::Bit1, 0},
    {"BilevelG4Tiles", "@BILEVEL -compress Group4 BASE && tiffcp -t -w 16 -l 16 BASE OUT", 1, COMPRESSION_CCITTFAX4,
     PHOTOMETRIC_MINISWHITE, true, PixelFormat::Bit1, 0},
    {"Grey2", "convert source.pam -alpha off -colorspace gray -depth 2 -compress none OUT", 2, COMPRESSION_NONE,
     PHOTOMETRIC_MINISBLACK, false, PixelFormat::Bit4, 0},
    {"Grey4", "convert source.pam -alpha off -colorspace gray -depth 4 -compress none OUT", 4, COMPRESSION_NONE,
     PHOTOMETRIC_MINISBLACK, false, PixelFormat::Bit4, 0},
    {"Grey8Lzw", "convert source.pam -alpha off -colorspace gray -depth 8 -compress lzw OUT", 8, COMPRESSION_LZW,
     PHOTOMETRIC_MINISBLACK, false, PixelFormat::Bit8, 0},
    {"Grey16Deflate", "convert source.pam -alpha off -colorspace gray -depth 16 -compress zip OUT", 16,
     COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_MINISBLACK, false, PixelFormat::Bit8, 0},
    {"Palette4", "convert source.pam -alpha off -colors 16 -type Palette -depth 4 -compress none OUT", 4,
     COMPRESSION_NONE, PHOTOMETRIC_PALETTE, false, PixelFormat::Bit4, 0},
    {"Palette8Lzw", "convert source.pam -alpha off -colors 200 -type Palette -compress lzw OUT", 8, COMPRESSION_LZW,
     PHOTOMETRIC_PALETTE, false, PixelFormat::Bit8, 0},
    {"Rgb8None", "convert source.pam -alpha off -depth 8 -compress none OUT", 8, COMPRESSION_NONE, PHOTOMETRIC_RGB,
     false, PixelFormat::Bit24, 0},
    {"Rgb8Lzw", "convert source.pam -alpha off -depth 8 -compress lzw OUT", 8, COMPRESSION_LZW, PHOTOMETRIC_RGB, false,
     PixelFormat::Bit24, 0},
    {"Rgb8Deflate", "convert source.pam -alpha off -depth 8 -compress zip OUT", 8, COMPRESSION_ADOBE_DEFLATE,
     PHOTOMETRIC_RGB, false, PixelFormat::Bit24, 0},
    {"Rgb8Jpeg", "convert source.pam -alpha off -depth 8 -compress none BASE && tiffcp -c jpeg BASE OUT", 8,
     COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, false, PixelFormat::Bit24, 1},
    {"Rgb8LzwTiles",
     "convert source.pam -alpha off -depth 8 -compress none BASE && tiffcp -t -w 16 -l 16 -c lzw BASE OUT", 8,
     COMPRESSION_LZW, PHOTOMETRIC_RGB, true, PixelFormat::Bit24, 0},
    {"Rgb16Lzw", "convert source.pam -alpha off -depth 16 -compress lzw OUT", 16, COMPRESSION_LZW, PHOTOMETRIC_RGB,
     false, PixelFormat::Bit24, 0},
    {"Rgba8Lzw", "convert source.pam -depth 8 -compress lzw OUT", 8, COMPRESSION_LZW, PHOTOMETRIC_RGB, false,
     PixelFormat::Bit24, 1},
    {"Cmyk8", "convert source.pam -alpha off -colorspace cmyk -depth 8 -compress none OUT", 8, COMPRESSION_NONE,
     PHOTOMETRIC_SEPARATED, false, PixelFormat::Bit24, 1},
    {"Cmyk16Lzw", "convert source.pam -alpha off -colorspace cmyk -depth 16 -compress lzw OUT", 16, COMPRESSION_LZW,
     PHOTOMETRIC_SEPARATED, false, PixelFormat::Bit24, 1},
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the text just inserted, so a replacement that contains from is not
    // replaced again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// What the file says of itself, through libtiff with its messages silenced.
struct Tags {
    int bits = 0, compression = 0, photometric = 0;
    bool tiled = false;
};
Tags tagsOf(const std::string& path) {
    // Null handlers keep libtiff from printing while the file is probed; the old handlers are put
    // back before returning.
    TIFFErrorHandler oldError = TIFFSetErrorHandler(nullptr), oldWarning = TIFFSetWarningHandler(nullptr);
    Tags tags;
    // A file that won't open leaves every tag at 0, which fails the asserts that follow.
    if (TIFF* tiff = TIFFOpen(path.c_str(), "r")) {
        // libtiff hands these three tags back as 16-bit values, and a tag missing from the file
        // leaves its variable at 0.
        std::uint16_t bits = 0, compression = 0, photometric = 0;
        TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
        tags = {bits, compression, photometric, TIFFIsTiled(tiff) != 0};
        TIFFClose(tiff);
    }
    TIFFSetErrorHandler(oldError);
    TIFFSetWarningHandler(oldWarning);
    return tags;
}

class TiffDecoding : public testing::TestWithParam<Kind> {};

TEST_P(TiffDecoding, MatchesImageMagick) {
    const qavtest::TempFolder* folder = qavtest::madeFilesFolder();
    if (!folder) GTEST_SKIP() << qavtest::kNoConvert;
    const Kind& kind = GetParam();
    const std::string name = kind.name;
    // BASE becomes name.base.tif, the file between the two tools, and OUT becomes name.tif.
    std::string commands = replaced(kind.commands, "@BILEVEL ", kBilevel);
    commands = replaced(replaced(commands, "BASE", name + ".base.tif"), "OUT", name + ".tif");
    // The commands run inside the folder, so source.pam and the file names can be given without a
    // path.
    qavtest::runCommand("cd '" + folder->path().string() + "' && " + commands);
    const std::string path = folder->file(name + ".tif");
    // The file is of the kind this case is about.
    const Tags tags = tagsOf(path);
    // ASSERT ends the case when the tools made some other kind, so the reader is judged only on
    // the kind named.
    ASSERT_EQ(tags.bits, kind.bits);
    ASSERT_EQ(tags.compression, kind.compression);
    ASSERT_EQ(tags.photometric, kind.photometric);
    ASSERT_EQ(tags.tiled, kind.tiled);

    // The name passed is only what messages call the file.
    const qav::TiffPage page = qav::readTiff(qavtest::fileBytes(path), "t.tif");
    const Picture& picture = page.picture;
    EXPECT_EQ(page.pageCount, 1);
    qavtest::expectLikeImageMagick(picture, path, kind.format, kind.tolerance);

    qav::InputFile input(path, qav::kMaxPictureFileBytes);
    // Reading the file through InputFile, within the size limit, must give the same picture as
    // reading its bytes.
    EXPECT_TRUE(qav::readTiffFile(input, "t.tif").picture.sameAs(picture));
}

INSTANTIATE_TEST_SUITE_P(AllKinds, TiffDecoding, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<Kind>& param) { return std::string(param.param.name); });

TEST(TiffRead, SeveralPagesOpenTheFirstAndSaySo) {
    const qavtest::TempFolder* folder = qavtest::madeFilesFolder();
    if (!folder) GTEST_SKIP() << qavtest::kNoConvert;
    // The three pages are grey, colour, and colour at half size.
    qavtest::runCommand("cd '" + folder->path().string() +
                        "' && convert source.pam -alpha off -colorspace gray -depth 8 source.pam -alpha off -depth 8 "
                        "-compress lzw \\( source.pam -alpha off -resize 50% \\) pages.tiff");
    const auto opened = qav::readPictureFile(folder->file("pages.tiff"));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->statusText, "TIFF 3, page 1 of 3");  // the first page is the grey one
    // The width is the first page's own; the third page is half as wide.
    EXPECT_EQ(opened->picture.width(), qavtest::kSourceWidth);
}

// ---- Hostile files

// A TIFF file put together entry by entry: one page of 8-bit grey, uncompressed, in one strip.
struct TiffBuilder {
    std::uint32_t width = 4, height = 3;
    // This is 4 × 3 pixels of one byte each.
    std::uint32_t stripBytes = 12;
    std::uint32_t nextDirectory = 0;  // offset of a following directory; 8 points back at this one
    // A count above the eight real entries makes a reader look past the directory for entries that
    // aren't there.
    std::uint16_t extraEntries = 0;   // claimed beyond the real ones

    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
        auto put16 = [&](std::uint32_t v) {
            b.push_back(std::uint8_t(v));
            b.push_back(std::uint8_t(v >> 8));
        };
        auto put32 = [&](std::uint32_t v) {
            put16(v & 0xFFFF);
            put16(v >> 16);
        };
        const std::uint16_t entries = 8;
        const std::uint32_t pixels = 8 + 2 + entries * 12 + 4;
        put16(entries + extraEntries);
        // Every entry holds one value. A SHORT (type 3) fills the first two bytes of the four-byte
        // value field, and a LONG (type 4) fills all four.
        auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
            put16(tag);
            put16(type);
            put32(1);
            if (type == 3) {
                put16(value);
                put16(0);
            } else {
                put32(value);
            }
        };
        // The entries go in rising tag order, as TIFF requires.
        entry(TIFFTAG_IMAGEWIDTH, 4, width);
        entry(TIFFTAG_IMAGELENGTH, 4, height);
        entry(TIFFTAG_BITSPERSAMPLE, 3, 8);
        entry(TIFFTAG_COMPRESSION, 3, COMPRESSION_NONE);
        entry(TIFFTAG_PHOTOMETRIC, 3, PHOTOMETRIC_MINISBLACK);
        entry(TIFFTAG_STRIPOFFSETS, 4, pixels);
        entry(TIFFTAG_ROWSPERSTRIP, 4, height);
        entry(TIFFTAG_STRIPBYTECOUNTS, 4, stripBytes);
        put32(nextDirectory);
        // The pixels are 0, 20, ... 220 in row order.
        for (std::uint32_t i = 0; i < 12; ++i) b.push_back(std::uint8_t(i * 20));
        return b;
    }
};

TEST(TiffRead, HandBuiltPageReads) {
    const qav::TiffPage page = qav::readTiff(TiffBuilder{}.bytes(), "t.tif");
    ASSERT_EQ(page.picture.format(), PixelFormat::Bit8);
    // Pixel (3, 2) is byte 11, so its grey is 11 × 20 = 220.
    EXPECT_EQ(page.picture.read(3, 2), qav::rgb(220, 220, 220));
    EXPECT_EQ(page.pageCount, 1);
}

TEST(TiffRead, ADirectoryChainThatLoopsStillGivesTheFirstPage) {
    TiffBuilder loop;
    // The next directory offset points back at the only directory; the reader must not count it
    // again.
    loop.nextDirectory = 8;
    const qav::TiffPage page = qav::readTiff(loop.bytes(), "t.tif");
    EXPECT_EQ(page.picture.read(3, 2), qav::rgb(220, 220, 220));
    EXPECT_EQ(page.pageCount, 1);
}

struct Hostile {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* message;  // a part of the message
};

std::vector<std::uint8_t> cut(std::vector<std::uint8_t> b, std::size_t size) {
    b.resize(size);
    return b;
}

// A cut at 40 bytes lands inside the directory, which runs from byte 8 to 110; a cut of 5 bytes
// from the end lands in the pixels. The huge and zero sizes keep the 12-byte strip.
const Hostile kHostile[] = {
    {"Empty", {}, "t.tif is not a TIFF file."},
    {"OnlyTheHeader", cut(TiffBuilder{}.bytes(), 8), "t.tif is damaged: "},
    {"CutInTheDirectory", cut(TiffBuilder{}.bytes(), 40), "t.tif is damaged: "},
    {"CutInThePixels", cut(TiffBuilder{}.bytes(), TiffBuilder{}.bytes().size() - 5), "t.tif is damaged: "},
    {"HugeDimensions", TiffBuilder{100000, 100000}.bytes(),
     "t.tif is not supported: its 100000 x 100000 pixels need more than 1 GiB of memory."},
    {"ZeroWidth", TiffBuilder{0, 3}.bytes(), "t.tif is damaged: "},
    {"DirectoryClaimsManyEntries", TiffBuilder{4, 3, 12, 0, 60000}.bytes(), "t.tif is damaged: "},
    {"WrongSignature", {'I', 'I', 41, 0, 8, 0, 0, 0}, "t.tif is not a TIFF file."},
};

class TiffHostile : public testing::TestWithParam<Hostile> {};

TEST_P(TiffHostile, IsRefusedWithAClearMessage) {
    // Whatever libtiff prints from here on is captured, so the check at the end catches it.
    testing::internal::CaptureStderr();
    try {
        qav::readTiff(GetParam().bytes, "t.tif");
        // This line is reached only when readTiff returns without throwing.
        ADD_FAILURE() << "read without complaint";
    } catch (const qav::Error& e) {
        // The message need only contain the case's part of it.
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
    // libtiff's own words reach the user only through the message.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, TiffHostile, testing::ValuesIn(kHostile),
                         [](const testing::TestParamInfo<Hostile>& param) { return std::string(param.param.name); });

TEST(TiffRead, StopEndsTheRead) {
    qav::ReadOptions options;
    // A progress callback that returns false asks the read to stop, and readTiff must then throw
    // Stopped.
    options.progress = [](std::uint64_t, std::uint64_t) { return false; };
    EXPECT_THROW(qav::readTiff(TiffBuilder{}.bytes(), "t.tif", options), qav::Stopped);
}

// A JPEG-compressed page whose data breaks off in the middle of its strip: libjpeg fills the rest and
// warns, and the page comes with a damage note in libjpeg's words (the whole file gives none). Read
// through readPictureFile, the note is the opened picture's, and the texts name the file.
TEST(TiffRead, BrokenJpegDataGivesThePictureWithADamageNote) {
    qavtest::TempFolder dir;
    const std::string path = dir.file("scan.tif");
    constexpr int kSide = 64;
    {
        TIFF* tiff = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(tiff, nullptr);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kSide);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kSide);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kSide);
        std::vector<std::uint8_t> row(kSide * 3);
        for (int y = 0; y < kSide; ++y) {
            // The values wrap within a byte, which gives each row a gradient for JPEG to code.
            for (int x = 0; x < kSide * 3; ++x) row[std::size_t(x)] = std::uint8_t(x * 7 + y * 3);
            ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), 0), 1);
        }
        TIFFClose(tiff);
    }
    // libtiff chooses where the strip goes and how long it is, so both are read back from the
    // written file.
    std::uint64_t stripAt = 0, stripBytes = 0;
    {
        TIFF* tiff = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tiff, nullptr);
        stripAt = TIFFGetStrileOffset(tiff, 0);
        stripBytes = TIFFGetStrileByteCount(tiff, 0);
        TIFFClose(tiff);
    }
    std::vector<std::uint8_t> bytes = qavtest::fileBytes(path);
    std::vector<std::string> damage;
    qav::ReadOptions options;
    options.damaged = [&damage](const std::string& reason) { damage.push_back(reason); };
    EXPECT_EQ(qav::readTiff(bytes, "scan.tif", options).picture.width(), kSide);
    // The intact file gives no note, so the later note comes from the break alone.
    EXPECT_EQ(damage, std::vector<std::string>());
    // An end-of-picture marker halfway through the strip's data.
    bytes[std::size_t(stripAt + stripBytes / 2)] = 0xFF;
    bytes[std::size_t(stripAt + stripBytes / 2 + 1)] = 0xD9;
    const Picture broken = qav::readTiff(bytes, "scan.tif", options).picture;
    // The picture keeps its full height even though the data ends halfway.
    EXPECT_EQ(broken.height(), kSide);
    EXPECT_EQ(damage, std::vector<std::string>{"Corrupt JPEG data: premature end of data segment"});

    // Written back over the file, the broken bytes are what readPictureFile opens.
    qavtest::writeFile(path, std::string(bytes.begin(), bytes.end()));
    const auto opened = qav::readPictureFile(path);
    ASSERT_TRUE(opened.has_value());
    EXPECT_TRUE(opened->picture.sameAs(broken));
    EXPECT_EQ(opened->damage, "Corrupt JPEG data: premature end of data segment");
    // Both texts name the file by its base name only, though the path is full.
    EXPECT_EQ(qav::damagedButShownText(path, opened->damage),
              "scan.tif is damaged: the picture is shown as far as it could be read (Corrupt JPEG data: premature "
              "end of data segment).");
    EXPECT_EQ(qav::damagedRefusedText(path, opened->damage),
              "scan.tif is damaged: Corrupt JPEG data: premature end of data segment.");
}

}  // namespace
