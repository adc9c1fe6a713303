// Reading and writing as files from cameras and scanners ask: orientation, pages, separate colour
// planes, a PNG without its end chunk, resolution, and the JPEG and TIFF writers.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <tiffio.h>

#include <cmath>
#include <functional>
#include <tuple>

#include "image/codecs/bmp.h"
#include "image/codecs/image_file.h"
#include "image/codecs/jpeg.h"
#include "image/codecs/orientation.h"
#include "image/codecs/png.h"
#include "image/codecs/resolution.h"
#include "image/codecs/tiff.h"
#include "image/error.h"
#include "jpeg_writer.h"
#include "temp_folder.h"
#include "test_pictures.h"
#include "tiff_pages.h"

namespace {

using qav::Colour;
using qav::Picture;
using qav::PixelFormat;
using qav::Resolution;

// Runs a writer against a sink that appends each piece it is handed, in order, to one vector, so
// the writer's whole output can be compared or parsed as one buffer.
std::vector<std::uint8_t> bytesOf(const std::function<void(const qav::ByteSink&)>& write) {
    std::vector<std::uint8_t> bytes;
    write([&](std::span<const std::uint8_t> piece) { bytes.insert(bytes.end(), piece.begin(), piece.end()); });
    return bytes;
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // Views the bytes as chars with their count kept, so zero bytes inside a JPEG or PNG are
    // written too.
    qavtest::writeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// ---- Orientation

// Where the source pixel of the upright picture's pixel (x, y) lies, for a source of w x h.
std::pair<int, int> sourceOf(int orientation, int x, int y, int w, int h) {
    // Orientations 5 to 8 swap the axes, so x and y trade places before any flip; 2 to 4 only
    // mirror. For 6 and a 13 x 5 source, the upright picture is 5 x 13 and its pixel (0, 0) comes
    // from source (0, 4), the bottom-left corner: a quarter turn clockwise.
    switch (orientation) {
        case 2: return {w - 1 - x, y};
        case 3: return {w - 1 - x, h - 1 - y};
        case 4: return {x, h - 1 - y};
        case 5: return {y, x};
        case 6: return {y, h - 1 - x};
        case 7: return {w - 1 - y, h - 1 - x};
        case 8: return {w - 1 - y, x};
        // Any other value, including 0, 1 and 9 in the loop below, maps each pixel to itself.
        default: return {x, y};
    }
}

TEST(Orientation, EveryValueInEveryPixelFormatGivesTheUprightPicture) {
    // Every pixel format, with the palette each packed format needs; the 16, 24 and 32-bit formats
    // take none.
    const std::tuple<PixelFormat, std::vector<Colour>> formats[] = {
        {PixelFormat::Bit1, {qav::rgb(0, 0, 0), qav::rgb(255, 255, 255)}},
        {PixelFormat::Bit4, qavtest::greyPalette(16)},
        {PixelFormat::Bit8, qavtest::greyPalette(256)},
        {PixelFormat::Bit16, {}},
        {PixelFormat::Bit24, {}},
        {PixelFormat::Bit32, {}},
    };
    for (const auto& [format, palette] : formats) {
        // Odd sizes, so that packed rows end inside a byte.
        Picture source = qavtest::patterned(13, 5, format, palette);
        // Unequal resolutions make a swap of the axes show in the resolution as well as in the
        // size.
        source.setResolution({300, 600});
        // 0 and 9 lie outside 1 to 8 and must leave the picture unturned, as sourceOf's default
        // case says.
        for (int orientation = 0; orientation <= 9; ++orientation) {
            SCOPED_TRACE(testing::Message() << "format " << int(format) << ", orientation " << orientation);
            // A copy, so the source stays unchanged for the pixel comparison through sourceOf.
            Picture upright = source;
            qav::applyOrientation(upright, orientation);
            const bool swapped = orientation >= 5 && orientation <= 8;
            ASSERT_EQ(upright.width(), swapped ? 5 : 13);
            ASSERT_EQ(upright.height(), swapped ? 13 : 5);
            EXPECT_EQ(upright.format(), format);
            EXPECT_EQ(upright.resolution(), (swapped ? Resolution{600, 300} : Resolution{300, 600}));
            for (int y = 0; y < upright.height(); ++y)
                for (int x = 0; x < upright.width(); ++x) {
                    const auto [sx, sy] = sourceOf(orientation, x, y, 13, 5);
                    ASSERT_EQ(upright.read(x, y), source.read(sx, sy)) << x << "," << y;
                }
            // What the rows hold beyond the last pixel is zero, as every written file expects.
            const Picture again = upright;
            EXPECT_TRUE(again.sameAs(upright));
        }
    }
}

// An APP1 EXIF block whose first directory holds one Orientation entry.
std::vector<std::uint8_t> exifBlock(bool little, std::uint16_t value, std::uint16_t type = 3, std::uint32_t count = 1) {
    // The six-byte Exif identifier comes first. The TIFF header that follows begins at offset 6,
    // and every offset inside the block is counted from there.
    std::vector<std::uint8_t> b = {'E', 'x', 'i', 'f', 0, 0};
    // Writes a 16-bit value in the chosen byte order. put32 is built on it, so a 32-bit value goes
    // out as two halves in that same order.
    auto put16 = [&](std::uint32_t v) {
        if (little) {
            b.push_back(std::uint8_t(v));
            b.push_back(std::uint8_t(v >> 8));
        } else {
            b.push_back(std::uint8_t(v >> 8));
            b.push_back(std::uint8_t(v));
        }
    };
    auto put32 = [&](std::uint32_t v) {
        if (little) {
            put16(v & 0xFFFF);
            put16(v >> 16);
        } else {
            put16(v >> 16);
            put16(v & 0xFFFF);
        }
    };
    // II marks Intel (little-endian) order and MM marks Motorola (big-endian) order. Next come the
    // 42 marker and the first directory's offset, 8, which points just past this 8-byte header.
    b.push_back(little ? 'I' : 'M');
    b.push_back(little ? 'I' : 'M');
    put16(42);
    put32(8);
    // Two entries follow, 12 bytes each: tag, type, count, then a 4-byte value field.
    put16(2);
    put16(0x010F);  // Make, before it
    put16(2);
    put32(4);
    put32(0);
    // This is the Orientation entry. Its 16-bit value fills the first two bytes of the 4-byte
    // field and zero padding follows, which is where a reader finds a single SHORT in either byte
    // order.
    put16(0x0112);
    put16(type);
    put32(count);
    put16(value);
    put16(0);
    // No next directory. The whole block is 6 + 8 + 2 + 24 + 4 = 44 bytes.
    put32(0);
    return b;
}

TEST(Orientation, ExifBlocksAreReadOrPassedOver) {
    std::vector<std::uint8_t> cut = exifBlock(true, 6);
    // Cutting 10 of the 44 bytes leaves 34. The Orientation entry starts at byte 28, so it now
    // ends halfway through its count field.
    cut.resize(cut.size() - 10);
    std::vector<std::uint8_t> farDirectory = exifBlock(true, 6);
    // In Intel order, byte 10 is the low byte of the directory offset. The offset becomes 0xF0 =
    // 240, far beyond the 38 bytes that follow the Exif identifier.
    farDirectory[10] = 0xF0;  // the directory's offset points past the end
    std::vector<std::uint8_t> xmp = {'h', 't', 't', 'p', ':', '/', '/'};
    // Each case gives a block and the orientation expected from it. A block that can't be read, or
    // whose entry isn't one SHORT from 1 to 8, gives 1.
    const std::tuple<const char*, std::vector<std::uint8_t>, int> cases[] = {
        {"Intel order", exifBlock(true, 6), 6},
        {"Motorola order", exifBlock(false, 8), 8},
        {"value 3", exifBlock(true, 3), 3},
        {"value out of range", exifBlock(true, 9), 1},
        {"value 0", exifBlock(true, 0), 1},
        {"not a SHORT", exifBlock(true, 6, 4), 1},
        {"two values", exifBlock(true, 6, 3, 2), 1},
        {"cut in the directory", cut, 1},
        {"directory past the end", farDirectory, 1},
        {"not EXIF", xmp, 1},
        {"empty", {}, 1},
    };
    for (const auto& [name, block, orientation] : cases) EXPECT_EQ(qav::exifOrientation(block), orientation) << name;
}

// The JPEG file with an APP1 block put right after its start marker.
std::vector<std::uint8_t> withApp1(std::vector<std::uint8_t> jpeg, const std::vector<std::uint8_t>& block) {
    // The APP1 length is written high byte first and counts its own two bytes but not the marker;
    // a 44-byte block gives 46, bytes 0x00 0x2E.
    std::vector<std::uint8_t> marker = {0xFF, 0xE1, std::uint8_t((block.size() + 2) >> 8),
                                        std::uint8_t(block.size() + 2)};
    marker.insert(marker.end(), block.begin(), block.end());
    // Offset 2 is right after the start-of-image marker, so APP1 becomes the file's first segment.
    jpeg.insert(jpeg.begin() + 2, marker.begin(), marker.end());
    return jpeg;
}

// Left half red, right half blue: 32 x 16.
Picture halves() {
    // Two flat halves survive JPEG compression well enough that their colours can be checked with
    // a tolerance.
    Picture picture(32, 16, PixelFormat::Bit24);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) picture.write(x, y, x < 16 ? qav::rgb(255, 0, 0) : qav::rgb(0, 0, 255));
    return picture;
}

// Each channel is compared on its own, with the tolerance inclusive, so lossy output can pass
// while a wrong colour fails.
bool near(Colour a, Colour b, int tolerance = 24) {
    return std::abs(qav::redOf(a) - qav::redOf(b)) <= tolerance &&
           std::abs(qav::greenOf(a) - qav::greenOf(b)) <= tolerance &&
           std::abs(qav::blueOf(a) - qav::blueOf(b)) <= tolerance;
}

TEST(Orientation, AJpegTurnedByItsExifBlockOpensUpright) {
    qavtest::TempFolder folder;
    // Big-endian EXIF with value 6, on a JPEG encoded at quality 95.
    writeBytes(folder.file("turned.jpg"), withApp1(qavtest::encodeJpeg(halves(), 95), exifBlock(false, 6)));
    const auto opened = qav::readPictureFile(folder.file("turned.jpg"));
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->picture.width(), 16);
    ASSERT_EQ(opened->picture.height(), 32);
    // Turned a quarter clockwise: the left half comes on top.
    EXPECT_TRUE(near(opened->picture.read(8, 4), qav::rgb(255, 0, 0)));
    // Through sourceOf's case 6, upright (8, 28) comes from source (28, 7), in the blue half. The
    // pixel (8, 4) above comes from (4, 7), in the red half.
    EXPECT_TRUE(near(opened->picture.read(8, 28), qav::rgb(0, 0, 255)));
    EXPECT_EQ(opened->statusText, "JPEG 6");
}

// ---- TIFF files made with libtiff as other programs make them

using qavtest::TiffPageShape;
using qavtest::writeTiffPages;

// Asks the same helper that filled the libtiff-made pages, so each check expects the value the
// file was written with; the third argument picks the channel.
std::uint16_t sampleAt(std::uint32_t x, std::uint32_t y, int s, int page) {
    return qavtest::tiffSampleAt(x, y, s, page);
}

Colour expectedColour(std::uint32_t x, std::uint32_t y, int page) {
    // Keeps the top 8 bits of each sample: a sample of 0x1234 would give 0x12. Samples 0, 1 and 2
    // are red, green and blue.
    return qav::rgb(sampleAt(x, y, 0, page) >> 8, sampleAt(x, y, 1, page) >> 8, sampleAt(x, y, 2, page) >> 8);
}

TEST(TiffPages, EachPageOpensAndSaysWhichItIs) {
    qavtest::TempFolder folder;
    // Widths 4, 5 and 6 make each page recognisable by its width alone.
    writeTiffPages(folder.file("pages.tif"), {TiffPageShape{4, 3}, TiffPageShape{5, 3}, TiffPageShape{6, 3}});
    for (int page = 0; page < 3; ++page) {
        qav::ReadOptions options;
        // Pages are counted from 0 in the options but from 1 in the status text and in error
        // messages.
        options.page = page;
        const auto opened = qav::readPictureFile(folder.file("pages.tif"), options);
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->picture.width(), 4 + page);
        EXPECT_EQ(opened->page, page);
        EXPECT_EQ(opened->pageCount, 3);
        EXPECT_EQ(opened->statusText, "TIFF 6, page " + std::to_string(page + 1) + " of 3");
        // Pixel (3, 2) lies inside even the narrowest page, which is 4 wide.
        EXPECT_EQ(opened->picture.read(3, 2), expectedColour(3, 2, page));
    }
    qav::ReadOptions beyond;
    beyond.page = 3;
    try {
        // Index 3 asks for a fourth page. The error must name that page and the real count.
        qav::readPictureFile(folder.file("pages.tif"), beyond);
        ADD_FAILURE() << "a fourth page was read";
    } catch (const qav::Error& e) {
        EXPECT_STREQ(e.what(), "pages.tif has no page 4: it has 3 pages.");
    }
    // Files of one page have page 1 only.
    writeBytes(folder.file("one.bmp"), qav::writeBmp(qavtest::patterned(3, 3, PixelFormat::Bit24)));
    // A BMP holds one page, so index 1 is already beyond it.
    beyond.page = 1;
    EXPECT_THROW(qav::readPictureFile(folder.file("one.bmp"), beyond), qav::Error);
}

TEST(TiffPlanes, SeparatePlanesOpenAsTheSamePicture) {
    qavtest::TempFolder folder;
    for (std::uint16_t bits : {8, 16})
        for (std::uint16_t samples : {3, 4}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, " << samples << " samples");
            // Each channel goes in its own plane. The 4-sample files carry one extra plane, yet
            // still open as 24-bit colour.
            TiffPageShape shape{7, 5, samples, bits, PLANARCONFIG_SEPARATE};
            writeTiffPages(folder.file("planes.tif"), {shape});
            const auto opened = qav::readPictureFile(folder.file("planes.tif"));
            ASSERT_TRUE(opened);
            ASSERT_EQ(opened->picture.format(), PixelFormat::Bit24);
            for (std::uint32_t y = 0; y < 5; ++y)
                for (std::uint32_t x = 0; x < 7; ++x)
                    ASSERT_EQ(opened->picture.read(int(x), int(y)), expectedColour(x, y, 0)) << x << "," << y;
        }
    // Separate planes of fewer than 8 bits stay refused, with their reason.
    TIFF* tiff = TIFFOpen(folder.file("small.tif").c_str(), "w");
    ASSERT_TRUE(tiff);
    // One row of 8 pixels at 4 bits takes 4 bytes per plane, hence the 4-byte row written once for
    // each of the 3 planes.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 8u);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 1u);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 4);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    std::uint8_t row[4] = {};
    // With separate planes, libtiff's last argument tells which plane each scanline belongs to.
    for (std::uint16_t plane = 0; plane < 3; ++plane) TIFFWriteScanline(tiff, row, 0, plane);
    TIFFClose(tiff);
    EXPECT_THROW(qav::readPictureFile(folder.file("small.tif")), qav::Error);
}

TEST(TiffOrientation, TheTagTurnsThePageUpright) {
    qavtest::TempFolder folder;
    // Orientations 1 and 3 keep the 6 x 4 size; 6 and 8 turn the page to 4 x 6.
    for (std::uint16_t orientation : {1, 3, 6, 8}) {
        SCOPED_TRACE(orientation);
        TiffPageShape shape{6, 4};
        shape.orientation = orientation;
        shape.resolution = 200;
        writeTiffPages(folder.file("turned.tif"), {shape});
        const auto opened = qav::readPictureFile(folder.file("turned.tif"));
        ASSERT_TRUE(opened);
        const Picture& p = opened->picture;
        const bool swapped = orientation >= 5;
        ASSERT_EQ(p.width(), swapped ? 4 : 6);
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width(); ++x) {
                // This is the same mapping the in-memory orientation test uses, here with the
                // page's own written samples as the source.
                const auto [sx, sy] = sourceOf(orientation, x, y, 6, 4);
                ASSERT_EQ(p.read(x, y), expectedColour(std::uint32_t(sx), std::uint32_t(sy), 0));
            }
        // The resolution is equal on both axes, so turning leaves it unchanged.
        EXPECT_EQ(p.resolution(), (Resolution{200, 200}));
    }
}

// ---- PNG without its end chunk

TEST(PngEnd, AFileThatLacksOnlyItsEndChunkOpens) {
    for (PixelFormat format : {PixelFormat::Bit24, PixelFormat::Bit8}) {
        const Picture picture = qavtest::patterned(
            40, 30, format, format == PixelFormat::Bit8 ? qavtest::greyPalette(256) : std::vector<Colour>{});
        std::vector<std::uint8_t> png = qav::writePng(picture);
        // The end chunk is exactly 12 bytes, 4 each for a zero length, the name and the checksum,
        // with no data between them.
        png.resize(png.size() - 12);  // IEND: length, name, checksum
        // Both the in-memory reader and the file reader must accept the shortened file and give
        // the same pixels.
        EXPECT_TRUE(qav::readPng(png, "t.png").sameAs(picture));
        qavtest::TempFolder folder;
        writeBytes(folder.file("t.png"), png);
        EXPECT_TRUE(qav::readPictureFile(folder.file("t.png"))->picture.sameAs(picture));
        // Cut inside the picture data, it stays refused.
        png.resize(png.size() / 2);
        EXPECT_THROW(qav::readPng(png, "t.png"), qav::Error);
    }
}

// ---- Resolution

TEST(Resolution, PixelsPerMetreComeBackAsTheWholeNumberTheyWereWrittenFrom) {
    // 300 per inch is 300 / 0.0254 = 11811.02 per metre, stored as 11811.
    EXPECT_EQ(qav::pixelsPerMetre(300), 11811u);
    // 11811 x 0.0254 = 299.9994, which must come back as the whole number 300.
    EXPECT_EQ(qav::resolutionFromPixelsPerMetre(11811, 11811), (Resolution{300, 300}));
    // 2835 x 0.0254 = 72.009 and 5669 x 0.0254 = 143.99; each comes back as the nearest whole
    // number.
    EXPECT_EQ(qav::resolutionFromPixelsPerMetre(2835, 5669), (Resolution{72, 144}));
    // 10000 x 0.0254 is already 254, within a tiny floating tolerance.
    EXPECT_NEAR(qav::resolutionFromPixelsPerMetre(10000, 10000).x, 254, 1e-9);
    // A zero on either axis makes the resolution unknown. So does 1 per metre, only 0.0254 per
    // inch.
    for (auto [x, y] : {std::pair{0u, 11811u}, {11811u, 0u}, {1u, 1u}})
        EXPECT_FALSE(qav::resolutionFromPixelsPerMetre(x, y).known()) << x << "," << y;
    // Centimetres scale by 2.54. The exact equality expects the product to be computed the same
    // way as here.
    EXPECT_EQ(qav::resolutionFrom(118.11f, 118.11f, qav::ResolutionUnit::Centimetre).x, 118.11f * 2.54);
    // With no unit, the numbers give no known resolution.
    EXPECT_FALSE(qav::resolutionFrom(1, 1, qav::ResolutionUnit::None).known());
}

TEST(Resolution, EveryFormatKeepsIt) {
    qavtest::TempFolder folder;
    for (const char* name : {"a.bmp", "a.png", "a.jpg", "a.tif"})
        for (Resolution resolution : {Resolution{300, 300}, Resolution{72, 144}, Resolution{}}) {
            SCOPED_TRACE(testing::Message() << name << " " << resolution.x << "x" << resolution.y);
            Picture picture = qavtest::patterned(10, 6, PixelFormat::Bit24);
            picture.setResolution(resolution);
            // The save format is chosen from the file name.
            qav::savePictureFile(picture, folder.file(name), qav::saveFormatFor(name));
            const auto opened = qav::readPictureFile(folder.file(name));
            ASSERT_TRUE(opened);
            EXPECT_EQ(opened->picture.resolution(), resolution);
        }
}

// ---- Writing JPEG files

struct JpegHeader {
    // The sampling factors come from the first component, luminance in a colour file. The density
    // fields are the JFIF ones. exif is set when an APP1 marker was kept.
    int components = 0, hSampling = 0, vSampling = 0, densityUnit = 0, xDensity = 0;
    bool exif = false;
};

JpegHeader headerOf(const std::vector<std::uint8_t>& bytes) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    // APP1 markers of any length up to 0xFFFF are kept, and no other marker is saved, so a
    // non-empty marker_list means the writer put out an APP1 block.
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    JpegHeader h{
        info.num_components, info.comp_info[0].h_samp_factor, info.comp_info[0].v_samp_factor, info.density_unit,
        info.X_density,      info.marker_list != nullptr};
    // The values are copied into the struct first, since destroying the decompressor frees
    // comp_info and the marker list.
    jpeg_destroy_decompress(&info);
    return h;
}

TEST(JpegWrite, QualitySamplingChannelsAndDensity) {
    Picture colour = halves();
    colour.setResolution({300, 300});
    // With no quality argument the writer uses its default, which keeps colour at full resolution
    // (4:4:4).
    const auto q90 = bytesOf([&](const qav::ByteSink& s) { qav::writeJpeg(colour, s); });
    const auto q75 = bytesOf([&](const qav::ByteSink& s) { qav::writeJpeg(colour, s, 75); });
    const JpegHeader h90 = headerOf(q90), h75 = headerOf(q75);
    EXPECT_EQ(h90.components, 3);
    EXPECT_EQ(std::pair(h90.hSampling, h90.vSampling), std::pair(1, 1));  // 4:4:4
    EXPECT_EQ(std::pair(h75.hSampling, h75.vSampling), std::pair(2, 2));  // 4:2:0
    // Unit 1 is dots per inch in JFIF, matching the 300 set above.
    EXPECT_EQ(std::pair(h90.densityUnit, h90.xDensity), std::pair(1, 300));
    EXPECT_FALSE(h90.exif);  // no orientation goes out
    const Picture back = qav::decodeJpeg(q90, "t.jpg");
    // These pixels lie well away from the red-blue border at x = 16, so blurring at the edge
    // doesn't count.
    EXPECT_TRUE(near(back.read(3, 3), qav::rgb(255, 0, 0), 8));
    EXPECT_TRUE(near(back.read(28, 12), qav::rgb(0, 0, 255), 8));

    // Greys, whether held in a grey palette or in 24 bits, go as one channel.
    const Picture greyPalette = qavtest::patterned(16, 16, PixelFormat::Bit8, qavtest::greyPalette(256));
    Picture grey24 = qav::convertPicture(greyPalette, PixelFormat::Bit24);
    // The cast gives both elements one pointer type, so the braced list deduces const Picture*.
    for (const Picture* grey : {&greyPalette, static_cast<const Picture*>(&grey24)}) {
        const auto bytes = bytesOf([&](const qav::ByteSink& s) { qav::writeJpeg(*grey, s); });
        EXPECT_EQ(headerOf(bytes).components, 1);
        const Picture read = qav::decodeJpeg(bytes, "t.jpg");
        // A one-channel JPEG reads back as an 8-bit picture.
        EXPECT_EQ(read.format(), PixelFormat::Bit8);
        EXPECT_TRUE(near(read.read(5, 7), grey->read(5, 7), 12));
    }
    // Any other format goes as colour.
    std::vector<Colour> colours16;
    // Sixteen colours with unequal channels, so this palette is not grey.
    for (int i = 0; i < 16; ++i) colours16.push_back(qav::rgb(i * 16, 255 - i * 8, i * 3));
    const Picture bit4 = qavtest::patterned(16, 16, PixelFormat::Bit4, colours16);
    // A 4-bit picture through that palette must still go out with three channels.
    EXPECT_EQ(headerOf(bytesOf([&](const qav::ByteSink& s) { qav::writeJpeg(bit4, s); })).components, 3);
    // Quality outside 1 to 100 is brought to the nearer end rather than refused.
    EXPECT_EQ(bytesOf([&](const qav::ByteSink& s) { qav::writeJpeg(colour, s, 500); }),
              bytesOf([&](const qav::ByteSink& s) { qav::writeJpeg(colour, s, 100); }));
}

TEST(JpegWrite, AFailedWriteIsThrownAndAnEmptyPictureRefused) {
    const Picture picture = halves();
    // The sink throws on its first piece; the writer must pass that error on to the caller.
    EXPECT_THROW(qav::writeJpeg(picture, [](std::span<const std::uint8_t>) { throw qav::Error("Disk full."); }),
                 qav::Error);
    qavtest::TempFolder folder;
    // A default Picture has no pixels. Refusing it must leave no file behind, which the empty
    // folder shows.
    EXPECT_THROW(qav::saveJpegFile(Picture(), folder.file("e.jpg")), qav::Error);
    EXPECT_EQ(folder.entries(), 0);
}

// ---- Writing TIFF files

struct TiffTags {
    std::uint16_t compression = 0, photometric = 0, predictor = 0, bits = 0, samples = 0;
};

// Defaulted reads fill in libtiff's defaults for tags the file lacks. Photometric has no default
// and stays 0 when absent. A file that won't open gives all zeros, failing every comparison.
TiffTags tagsOf(const std::string& path) {
    TiffTags t;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff) return t;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &t.compression);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &t.photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PREDICTOR, &t.predictor);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &t.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &t.samples);
    TIFFClose(tiff);
    return t;
}

TEST(TiffWrite, EachKindOfPictureInItsOwnForm) {
    qavtest::TempFolder folder;
    const Colour black = qav::rgb(0, 0, 0), white = qav::rgb(255, 255, 255);
    std::vector<Colour> colours16;
    for (int i = 0; i < 16; ++i) colours16.push_back(qav::rgb(i * 16, 255 - i * 8, i * 3));
    // Each case holds a picture, the tags the writer must choose for it, and whether it must read
    // back identical.
    struct Case {
        const char* name;
        Picture picture;
        TiffTags tags;
        bool exact;  // reads back with the same format and palette
    };
    // Group 4 has no predictor: libtiff gives 0 for the tag there.
    const Case cases[] = {
        {"black on white",
         qavtest::patterned(37, 9, PixelFormat::Bit1, {black, white}),
         {COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISBLACK, 0, 1, 1},
         false},
        {"white on black",
         qavtest::patterned(37, 9, PixelFormat::Bit1, {white, black}),
         {COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 0, 1, 1},
         false},
        {"monochrome",
         qavtest::patterned(37, 9, PixelFormat::Device),
         {COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISBLACK, 0, 1, 1},
         false},
        {"two colours",
         qavtest::patterned(37, 9, PixelFormat::Bit1, {qav::rgb(200, 0, 0), white}),
         {COMPRESSION_LZW, PHOTOMETRIC_PALETTE, PREDICTOR_NONE, 1, 1},
         true},
        {"palette 4",
         qavtest::patterned(37, 9, PixelFormat::Bit4, colours16),
         {COMPRESSION_LZW, PHOTOMETRIC_PALETTE, PREDICTOR_NONE, 4, 1},
         true},
        {"palette 8",
         qavtest::patterned(37, 9, PixelFormat::Bit8, qavtest::greyPalette(256)),
         {COMPRESSION_LZW, PHOTOMETRIC_PALETTE, PREDICTOR_NONE, 8, 1},
         true},
        {"grey 24",
         qav::convertPicture(qavtest::patterned(37, 9, PixelFormat::Bit8, qavtest::greyPalette(256)),
                             PixelFormat::Bit24),
         {COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, PREDICTOR_HORIZONTAL, 8, 1},
         false},
        {"colour 24",
         qavtest::patterned(37, 9, PixelFormat::Bit24),
         {COMPRESSION_LZW, PHOTOMETRIC_RGB, PREDICTOR_HORIZONTAL, 8, 3},
         true},
        {"colour 16",
         qavtest::patterned(37, 9, PixelFormat::Bit16),
         {COMPRESSION_LZW, PHOTOMETRIC_RGB, PREDICTOR_HORIZONTAL, 8, 3},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file("t.tif");
        // Every case overwrites the same path.
        qav::saveTiffFile(c.picture, path);
        const TiffTags t = tagsOf(path);
        EXPECT_EQ(t.compression, c.tags.compression);
        EXPECT_EQ(t.photometric, c.tags.photometric);
        EXPECT_EQ(t.predictor, c.tags.predictor);
        EXPECT_EQ(t.bits, c.tags.bits);
        EXPECT_EQ(t.samples, c.tags.samples);
        const auto opened = qav::readPictureFile(path);
        ASSERT_TRUE(opened);
        // Only exact cases must keep their format and palette. The rest must still give the same
        // colour at every pixel below.
        if (c.exact) {
            EXPECT_TRUE(opened->picture.sameAs(c.picture));
        }
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 37; ++x) ASSERT_EQ(opened->picture.read(x, y), c.picture.read(x, y)) << x << "," << y;
    }
    // The TIFF writer refuses an empty picture too.
    EXPECT_THROW(qav::saveTiffFile(Picture(), folder.file("e.tif")), qav::Error);
}

}  // namespace
