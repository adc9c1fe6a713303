// Opening by content and saving by name: the layer every caller goes through.
#include <gtest/gtest.h>

#include "image/codecs/bmp.h"
#include "image/codecs/image_file.h"
#include "image/codecs/png.h"
#include "image/error.h"
#include "jpeg_writer.h"
#include "temp_folder.h"
#include "test_pictures.h"

namespace {

using qav::Picture;
using qav::PixelFormat;

// writeFile takes text, so the bytes are viewed as chars. The view carries an explicit size, so a
// zero byte does not end it.
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    qavtest::writeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Each extension points to a different kind than the bytes, or is missing. In these cases the
// reported status and kind follow the content alone. BMP status text has no kind prefix.
TEST(ImageFile, TheFirstBytesChooseTheReaderWhateverTheName) {
    qavtest::TempFolder folder;
    const Picture colour = qavtest::patterned(12, 7, PixelFormat::Bit24);
    const Picture bilevel = qavtest::patterned(12, 7, PixelFormat::Bit1, {qav::rgb(0, 0, 0), qav::rgb(255, 255, 255)});
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* status;
        qav::PictureKind kind;
    };
    using enum qav::PictureKind;
    for (const Case& c : {
             Case{"png-named.jpg", qav::writePng(colour), "PNG 6", Png},
             Case{"png-named.bmp", qav::writePng(bilevel), "PNG 1", Png},
             Case{"png-without-extension", qav::writePng(colour), "PNG 6", Png},
             Case{"bmp-named.png", qav::writeBmp(colour), "6", Bmp},
             Case{"bmp-named.Jpg", qav::writeBmp(bilevel), "1", Bmp},
             Case{"jpeg-named.tif", qavtest::encodeJpeg(colour), "JPEG 6", Jpeg},
             Case{"jpeg.jpg", qavtest::encodeJpeg(colour), "JPEG 6", Jpeg},
         }) {
        SCOPED_TRACE(c.name);
        writeBytes(folder.file(c.name), c.bytes);
        const auto opened = qav::readPictureFile(folder.file(c.name));
        // ASSERT stops the case at an empty result, before the dereferences below.
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->statusText, c.status);
        EXPECT_EQ(opened->kind, c.kind);
        EXPECT_EQ(opened->picture.width(), 12);
    }
}

// With text that matches no kind, a lowercase png, tiff, jpg or bmp extension makes that reader
// throw qav::Error naming the file. Any other extension, including ".Png" with its capital,
// returns an empty result without throwing.
TEST(ImageFile, AFileOfNoKnownKindGoesToTheReaderItsNameAsksFor) {
    qavtest::TempFolder folder;
    struct Case {
        const char* name;
        const char* message;  // empty: nothing is read and nothing is said
    };
    for (const Case& c : {
             Case{"x.png", "x.png is not a PNG file."},
             Case{"x.tiff", "x.tiff is not a TIFF file."},
             Case{"x.jpg", "x.jpg is not a JPEG file."},
             Case{"x.bmp", "x.bmp is not a BMP file."},
             Case{"x.txt", ""},
             Case{"x.Png", ""},
         }) {
        SCOPED_TRACE(c.name);
        qavtest::writeFile(folder.file(c.name), "just some text");
        // An empty message marks the cases expected to return nothing rather than throw.
        if (c.message[0] == 0) {
            EXPECT_FALSE(qav::readPictureFile(folder.file(c.name)));
            continue;
        }
        try {
            qav::readPictureFile(folder.file(c.name));
            ADD_FAILURE() << "read without complaint";
        } catch (const qav::Error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// Only the last extension of the final path element counts, and case is ignored. No extension, a
// near miss like ".jpe" or ".pngx", or an extension on a folder all fall back to BMP.
TEST(ImageFile, SaveFormatFollowsTheExtension) {
    for (const char* path : {"a.png", "a.PNG", "/x/a.b.Png"}) EXPECT_EQ(qav::saveFormatFor(path), qav::SaveFormat::Png);
    for (const char* path : {"a.jpg", "a.JPEG", "b.Jpeg"}) EXPECT_EQ(qav::saveFormatFor(path), qav::SaveFormat::Jpeg);
    for (const char* path : {"a.tif", "a.TIFF", "b.Tif"}) EXPECT_EQ(qav::saveFormatFor(path), qav::SaveFormat::Tiff);
    for (const char* path : {"a.bmp", "a.BMP", "a", "a.png.bmp", "/x.png/a", "a.jpe", "a.pngx", "a.tif.x"})
        EXPECT_EQ(qav::saveFormatFor(path), qav::SaveFormat::Bmp) << path;
}

TEST(ImageFile, SavesInTheFormatAskedFor) {
    qavtest::TempFolder folder;
    const Picture picture = qavtest::patterned(9, 5, PixelFormat::Bit4, qavtest::greyPalette(16));
    // "c.bmp" is saved as PNG under a BMP name and still reads back as PNG, because reading goes
    // by content. The 16-grey 4-bit picture reports 2 in both formats.
    for (auto [name, format, status] : {std::tuple{"a.png", qav::SaveFormat::Png, "PNG 2"},
                                        {"b.bmp", qav::SaveFormat::Bmp, "2"},
                                        {"c.bmp", qav::SaveFormat::Png, "PNG 2"}}) {
        SCOPED_TRACE(name);
        qav::savePictureFile(picture, folder.file(name), format);
        const auto opened = qav::readPictureFile(folder.file(name));
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->statusText, status);
        EXPECT_TRUE(opened->picture.sameAs(picture));
    }
    // A default-constructed, empty Picture cannot be saved, and the attempt throws qav::Error.
    EXPECT_THROW(qav::savePictureFile(Picture(), folder.file("empty.png"), qav::SaveFormat::Png), qav::Error);
}

}  // namespace
