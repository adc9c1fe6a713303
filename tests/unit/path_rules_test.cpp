/*
 * Tests the path helpers on plain strings, with no files involved. The helpers take an extension,
 * file name, folder and proposed save name from a path, and choose a picture kind from either the
 * extension or the leading bytes. Each test loops over a table of cases and reports failures
 * against the case's input.
 */
#include <gtest/gtest.h>

#include <vector>

#include "image/path_rules.h"

using namespace qav;

// Only the last dot of the file name counts. "a.b.bmp" keeps "a.b" in its proposal, a dot in the
// folder gives "noext" no extension, and ".hidden" is all extension, so its proposal is only "_".
TEST(PathRules, ExtensionNameAndFolder) {
    struct Case {
        const char *path, *extension, *name, *folder, *proposal;
    };
    for (const Case& c : {
             Case{"/pics/photo.jpg", ".jpg", "photo.jpg", "/pics", "photo_"},
             Case{"/x/a.b.bmp", ".bmp", "a.b.bmp", "/x", "a.b_"},
             Case{"/x.dir/noext", "", "noext", "/x.dir", "noext_"},
             Case{"/scan.bmp", ".bmp", "scan.bmp", "/", "scan_"},
             Case{"", "", "", "", "_"},
             Case{"/d/trailingdot.", ".", "trailingdot.", "/d", "trailingdot_"},
             Case{"/d/.hidden", ".hidden", ".hidden", "/d", "_"},
         }) {
        // Labels each failure with the path; the empty-path case shows an empty label.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(extensionOf(c.path), c.extension);
        EXPECT_EQ(fileNamePartOf(c.path), c.name);
        EXPECT_EQ(folderPartOf(c.path), c.folder);
        EXPECT_EQ(proposedSaveName(c.path), c.proposal);
    }
}

// Only all-upper or all-lower spellings match. Mixed case, an unknown extension, no dot, a dot
// only in the folder, or a trailing space all give None.
TEST(PathRules, OnlyExactSpellingsChooseAReader) {
    for (const char* p : {"a.JPG", "a.jpg", "a.JPEG", "a.jpeg"}) EXPECT_EQ(pictureKindOf(p), PictureKind::Jpeg) << p;
    for (const char* p : {"a.BMP", "a.bmp"}) EXPECT_EQ(pictureKindOf(p), PictureKind::Bmp) << p;
    for (const char* p : {"a.PNG", "a.png"}) EXPECT_EQ(pictureKindOf(p), PictureKind::Png) << p;
    for (const char* p : {"a.TIF", "a.tif", "a.TIFF", "a.tiff"}) EXPECT_EQ(pictureKindOf(p), PictureKind::Tiff) << p;
    for (const char* p : {"a.Jpg", "a.JpEg", "a.Bmp", "a.Png", "a.Tif", "a.gif", "jpg", "/x.jpg/file", "a.jpg "})
        EXPECT_EQ(pictureKindOf(p), PictureKind::None) << p;
}

// A prefix one byte short of a matching start gives None, and so does the same length with its
// last byte changed. A single byte or no bytes also give None.
TEST(PathRules, FirstBytesChooseAReader) {
    struct Case {
        std::vector<std::uint8_t> start;
        PictureKind kind;
    };
    for (const Case& c : {
             Case{{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, PictureKind::Png},
             Case{{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A}, PictureKind::None},  // cut short
             Case{{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x00}, PictureKind::None},
             Case{{0xFF, 0xD8}, PictureKind::Jpeg},
             Case{{0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F'}, PictureKind::Jpeg},
             Case{{'B', 'M'}, PictureKind::Bmp},
             Case{{'I', 'I', 42, 0}, PictureKind::Tiff},
             Case{{'M', 'M', 0, 42}, PictureKind::Tiff},
             Case{{'I', 'I', 43, 0}, PictureKind::Tiff},  // BigTIFF
             Case{{'M', 'M', 0, 43}, PictureKind::Tiff},
             Case{{'I', 'I', 0, 42}, PictureKind::None},
             Case{{'B'}, PictureKind::None},
             Case{{}, PictureKind::None},
             Case{{'G', 'I', 'F', '8', '9', 'a'}, PictureKind::None},
         }) {
        // The cases have no names, so the start bytes are printed to say which case failed.
        EXPECT_EQ(pictureKindOfContent(c.start), c.kind) << testing::PrintToString(c.start);
    }
}
