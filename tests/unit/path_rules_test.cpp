#include <gtest/gtest.h>

#include "image/path_rules.h"

using namespace qav;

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
        SCOPED_TRACE(c.path);
        EXPECT_EQ(extensionOf(c.path), c.extension);
        EXPECT_EQ(fileNamePartOf(c.path), c.name);
        EXPECT_EQ(folderPartOf(c.path), c.folder);
        EXPECT_EQ(proposedSaveName(c.path), c.proposal);
    }
}

TEST(PathRules, OnlySixSpellingsChooseAReader) {
    for (const char* p : {"a.JPG", "a.jpg", "a.JPEG", "a.jpeg"}) EXPECT_EQ(pictureKindOf(p), PictureKind::Jpeg) << p;
    for (const char* p : {"a.BMP", "a.bmp"}) EXPECT_EQ(pictureKindOf(p), PictureKind::Bmp) << p;
    for (const char* p : {"a.Jpg", "a.JpEg", "a.Bmp", "a.png", "jpg", "/x.jpg/file", "a.jpg "})
        EXPECT_EQ(pictureKindOf(p), PictureKind::None) << p;
}
