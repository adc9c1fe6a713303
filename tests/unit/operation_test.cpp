#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <new>
#include <thread>

#include "image/error.h"
#include "image/operation.h"
#include "test_host.h"
#include "test_pictures.h"

using namespace qav;

namespace {

using qavtest::TestHost;

Colour invert(Colour c) { return c ^ 0xFFFFFF; }

bool rowChanged(const Picture& now, const Picture& before, int y) {
    for (int x = 0; x < now.width(); ++x)
        if (now.read(x, y) != before.read(x, y)) return true;
    return false;
}

TEST(Region, BoxCornersConvertOneByOne) {
    Picture p(100, 100, PixelFormat::Bit24);
    OperationRegion expected{5, 15, 5, 10};
    EXPECT_EQ(chooseRegion(kToolBox, 31, 21, 10, 10, 200, p), expected);
    EXPECT_EQ(chooseRegion(kToolBox, 10, 10, 31, 21, 200, p), expected);
    EXPECT_EQ(chooseRegion(kToolBox, 0, 0, 0, 0, 100, p), (OperationRegion{0, 0, 0, 0}));
    EXPECT_EQ(chooseRegion(kToolBox, -30, 7, 500, 7, 300, p), (OperationRegion{-10, 166, 2, 2}));
    EXPECT_EQ(chooseRegion(kToolSpuit, 1, 2, 3, 4, 200, p), (OperationRegion{0, 100, 0, 100}));
    EXPECT_EQ(chooseRegion(kToolHand, 1, 2, 3, 4, 200, p), (OperationRegion{0, 100, 0, 100}));
}

TEST(Frame, StopDuringRowFortyKeepsTheRestAndUndoRestores) {
    TestHost host;
    host.picture = qavtest::patterned(30, 100, PixelFormat::Bit24);
    Picture before = host.picture;
    host.onMessages = [&](int row) {
        if (row == 41) host.setRunning(false);  // Stop pressed while row 40 was being changed
    };
    runLongOperation(host, chooseRegion(kToolSpuit, 0, 0, 0, 0, 100, host.picture), "Invert Complete!", invert);
    for (int y = 0; y < 100; ++y) EXPECT_EQ(rowChanged(host.picture, before, y), y <= 40) << "row " << y;
    EXPECT_EQ(host.status, "Invert Complete!");
    EXPECT_FALSE(host.visibleDuringRun);  // View unchecked: hidden during the run, shown after it
    EXPECT_TRUE(host.visible);
    EXPECT_EQ(host.progress.back(), 0);
    EXPECT_TRUE(host.undo.sameAs(before));
}

TEST(Frame, EmptyRegionStillTakesTheUndoCopyAndCompletes) {
    TestHost host;
    host.picture = qavtest::patterned(8, 8, PixelFormat::Bit8, qavtest::greyPalette(256));
    Picture before = host.picture;
    runLongOperation(host, chooseRegion(kToolBox, 0, 0, 0, 0, 100, host.picture), "Done!", invert);
    EXPECT_TRUE(host.picture.sameAs(before));
    EXPECT_EQ(host.undoCount, 1);
    EXPECT_EQ(host.status, "Done!");
    TestHost empty;  // no picture at all
    runLongOperation(empty, chooseRegion(kToolSpuit, 0, 0, 0, 0, 100, empty.picture), "Done!", invert);
    EXPECT_EQ(empty.undoCount, 1);
    EXPECT_EQ(empty.status, "Done!");
}

TEST(Frame, BoxLimitsTheRowsButProgressCountsTheWholeHeight) {
    TestHost host;
    host.viewChecked = true;
    host.picture = qavtest::patterned(20, 300, PixelFormat::Bit24);
    Picture before = host.picture;
    runLongOperation(host, OperationRegion{-5, 3, 100, 110}, "Done!", invert);
    EXPECT_TRUE(host.visibleDuringRun);
    EXPECT_EQ(host.progressMax, 300);
    EXPECT_EQ(host.progress.front(), 100);
    EXPECT_EQ(host.progress.size(), 11u);  // ten rows, then the reset
    EXPECT_EQ(host.progress.back(), 0);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 20; ++x)
            EXPECT_EQ(host.picture.read(x, y),
                      (y >= 100 && y < 110 && x < 3) ? invert(before.read(x, y)) : before.read(x, y));
}

TEST(Frame, RegionBeyondThePictureChangesOnlyWhatIsInside) {
    TestHost host;
    host.picture = qavtest::patterned(4, 4, PixelFormat::Bit15);
    Picture before = host.picture;
    runLongOperation(host, OperationRegion{-10, 100, -3, 2}, "Done!", invert);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(rowChanged(host.picture, before, y), y < 2);
    EXPECT_EQ(host.progress.size(), 6u);
}

TEST(Frame, UndoAfterSetupStillStoresThePictureBeforeTheRun) {
    TestHost host;
    host.picture = qavtest::patterned(5, 5, PixelFormat::Bit24);
    Picture before = host.picture;
    runLongOperation(host, OperationRegion{0, 5, 0, 5}, "Done!", invert, UndoPoint::AfterSetup);
    EXPECT_TRUE(host.undo.sameAs(before));
    EXPECT_EQ(host.undoCount, 1);
}

// A run that throws, from its rule or from its undo copy, leaves no hidden picture and no half-drawn
// bar behind, and `Running` as it was before the run; no completion text is shown.
TEST(Frame, AFailedRunShowsThePictureAndRestoresRunning) {
    struct FailingUndoHost : TestHost {
        void storeUndo() override { throw std::bad_alloc(); }
    };
    struct Case {
        bool failingUndo;
        UndoPoint undoPoint;
        bool runningBefore;
    };
    for (Case c : {Case{false, UndoPoint::BeforeRunning, false}, Case{false, UndoPoint::AfterSetup, true},
                   Case{true, UndoPoint::AfterSetup, false}, Case{true, UndoPoint::BeforeRunning, true}}) {
        SCOPED_TRACE(testing::Message() << c.failingUndo << int(c.undoPoint) << c.runningBefore);
        FailingUndoHost failing;
        TestHost plain;
        TestHost& host = c.failingUndo ? failing : plain;
        host.picture = qavtest::patterned(10, 20, PixelFormat::Bit24);
        host.runningFlag = c.runningBefore;
        int pixels = 0;
        const auto failsInRowFive = [&](Colour colour) {
            if (++pixels > 50) throw Error("the rule failed");
            return invert(colour);
        };
        EXPECT_ANY_THROW(runLongOperation(host, OperationRegion{0, 10, 0, 20}, "Done!", failsInRowFive, c.undoPoint));
        EXPECT_TRUE(host.visible);
        EXPECT_EQ(host.running(), c.runningBefore);
        EXPECT_TRUE(host.progress.empty() || host.progress.back() == 0);
        EXPECT_EQ(host.status, "");
    }
}

// A command run inside the message processing may replace the picture; the outer run must go on
// safely with what is there now (the sanitizer build checks the memory side).
TEST(Frame, NestedCommandsThatReplaceThePictureAreSafe) {
    TestHost host;
    host.picture = qavtest::patterned(64, 64, PixelFormat::Bit24);
    bool nested = false;
    host.onMessages = [&](int row) {
        if (nested) return;
        if (row == 10) {
            nested = true;
            runLongOperation(host, OperationRegion{0, 64, 0, 64}, "Inner!", invert);
            nested = false;
            EXPECT_EQ(host.status, "Inner!");
        }
        if (row == 20) host.picture = qavtest::patterned(8, 12, PixelFormat::Bit4, qavtest::greyPalette(16));
        if (row == 30) host.picture = Picture();
    };
    runLongOperation(host, OperationRegion{0, 64, 0, 64}, "Outer!", invert);
    EXPECT_EQ(host.status, "Outer!");
    EXPECT_TRUE(host.picture.empty());
}

// With messages on a budget the undo copy is made beside the run. It is whole when the run ends and
// before any message processing, where Stop or another command may come. The picture is large and
// the rows slow, so that the first processing comes while the copy would still be going.
TEST(Frame, UndoMadeBesideTheRunIsWholeBeforeMessagesAndAtTheEnd) {
    enum class AtMessages { Nothing, Stop, ReplacePicture, Undo };
    Picture before(4000, 4000, PixelFormat::Bit24);
    for (int y = 0; y < before.height(); ++y) std::memset(before.row(y), y % 255 + 1, before.stride());
    const auto lastRowCopied = [&](const Picture& undo) {
        const int last = before.height() - 1;
        return undo.height() == before.height() && std::memcmp(undo.row(last), before.row(last), before.stride()) == 0;
    };
    for (AtMessages at : {AtMessages::Nothing, AtMessages::Stop, AtMessages::ReplacePicture, AtMessages::Undo}) {
        SCOPED_TRACE(int(at));
        TestHost host;
        host.lendsUndo = true;
        host.interval = std::chrono::milliseconds(at == AtMessages::Nothing ? 3600000 : 1);
        host.picture = before;
        bool undoWholeAtMessages = true;
        host.onMessages = [&](int) {
            undoWholeAtMessages = undoWholeAtMessages && lastRowCopied(host.undo);
            if (at == AtMessages::Stop) host.setRunning(false);
            if (at == AtMessages::ReplacePicture) host.picture = qavtest::patterned(5, 400, PixelFormat::Bit24);
            if (at == AtMessages::Undo) host.picture = host.undo;
        };
        runLongOperation(host, OperationRegion{0, 1, 0, 6}, "Done!", [](Colour c) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return invert(c);
        });
        EXPECT_TRUE(host.undo.sameAs(before));
        EXPECT_TRUE(undoWholeAtMessages);
        EXPECT_EQ(host.undoCount, 1);
        EXPECT_EQ(host.status, "Done!");
        EXPECT_EQ(host.messageCount > 0, at != AtMessages::Nothing);
        if (at == AtMessages::Stop) {
            EXPECT_TRUE(rowChanged(host.picture, before, 0));
            EXPECT_FALSE(rowChanged(host.picture, before, 1));
        }
    }
}

// Messages are processed on a time budget, but Stop is looked at before every row: a Stop that
// arrives between two processings (a signal from the progress bar) still ends the run at once.
TEST(Frame, MessagesOnABudgetButStopBeforeEveryRow) {
    TestHost host;
    host.interval = std::chrono::hours(1);
    host.picture = qavtest::patterned(2, 50, PixelFormat::Bit24);
    Picture before = host.picture;
    int row = 0;
    runLongOperation(host, OperationRegion{0, 2, 0, 50}, "Done!", [&](Colour c) {
        if (++row == 2 * 12) host.setRunning(false);  // during row 11
        return invert(c);
    });
    EXPECT_EQ(host.messageCount, 0);  // the run ends before the first interval is over
    for (int y = 0; y < 50; ++y) EXPECT_EQ(rowChanged(host.picture, before, y), y <= 11) << "row " << y;
    EXPECT_EQ(host.progress.size(), 14u);  // rows 0-12 (Stop is seen before row 12), then the reset
}

// Each processing is told the rows changed since the one before, so a visible picture is redrawn
// once per processing, not once per row, and no row is left out.
TEST(Frame, ShownRowsFollowOneAnotherWithoutGaps) {
    TestHost host;
    host.viewChecked = true;
    host.interval = std::chrono::milliseconds(1);
    host.picture = qavtest::patterned(1, 20, PixelFormat::Bit24);
    runLongOperation(host, OperationRegion{0, 1, 3, 20}, "Done!", [](Colour c) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return invert(c);
    });
    ASSERT_FALSE(host.shown.empty());
    int next = 3;
    for (auto [first, last] : host.shown) {
        EXPECT_EQ(first, next);
        EXPECT_GT(last, first);
        next = last;
    }
    EXPECT_EQ(host.messageCount, 16);  // after each row but the last: each took longer than the interval
}

}  // namespace
