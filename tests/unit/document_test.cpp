// The document's undo and its file: what a command relies on between two uses.
#include <gtest/gtest.h>

#include "image/document.h"
#include "test_pictures.h"

namespace {

using qav::Document;
using qav::PixelFormat;

// One level: Undo puts the copy back and keeps it, so a second Undo gives the same picture; before
// any copy was taken, Undo empties the picture.
TEST(Document, UndoPutsTheCopyBackAndKeepsIt) {
    Document document;
    document.WorkingImage() = qavtest::patterned(6, 4, PixelFormat::Bit8, qavtest::greyPalette(256));
    document.Undo();
    EXPECT_TRUE(document.WorkingImage().empty());

    const qav::Picture first = qavtest::patterned(6, 4, PixelFormat::Bit24);
    document.WorkingImage() = first;
    document.StoreUndo();
    document.WorkingImage() = qav::Picture(3, 2, PixelFormat::Bit1, {0, 0xFFFFFF});
    for (int undo = 0; undo < 2; ++undo) {
        document.Undo();
        EXPECT_TRUE(document.WorkingImage().sameAs(first));
        EXPECT_TRUE(document.UndoImage().sameAs(first));
    }
}

// The pages belong to the file named: a new name counts as one page until its file is read, so the
// page commands find no other page of a file that could not be read.
TEST(Document, ANewFileNameHasOnePageUntilItIsRead) {
    Document document;
    document.setCurrentFileName("/p/a.tif");
    document.setOpenedPicture(qavtest::patterned(2, 2, PixelFormat::Bit24), 1, 3);
    EXPECT_EQ(document.page(), 1);
    EXPECT_EQ(document.pageCount(), 3);
    document.setCurrentFileName("/p/broken.jpg");
    EXPECT_EQ(document.page(), 0);
    EXPECT_EQ(document.pageCount(), 1);
    EXPECT_EQ(document.CurrentFileName(), "/p/broken.jpg");
    EXPECT_EQ(document.WorkingImage().width(), 2);  // the picture read before stays on show
}

}  // namespace
