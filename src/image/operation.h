#pragma once
// The frame shared by the long per-pixel commands: region, undo copy, progress and message processing
// per row, Stop, and the completion text.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "image/document.h"
#include "image/picture.h"
#include "image/undo_copy.h"

namespace qav {

// Columns XStart .. XEnd-1 and rows YStart .. YEnd-1 in picture coordinates; not clipped to the picture.
struct OperationRegion {
    int XStart = 0, XEnd = 0, YStart = 0, YEnd = 0;
    bool operator==(const OperationRegion&) const = default;
};

// Display corners are converted one by one, multiplication first, truncating toward zero. A corner
// typed far beyond the picture stays at the end of the number range instead of wrapping around.
inline int toPicture(int display, int dispPercent) {
    return int(std::clamp<std::int64_t>(std::int64_t(display) * 100 / dispPercent, INT32_MIN, INT32_MAX));
}
inline int toDisplay(int picture, int dispPercent) { return int(std::int64_t(picture) * dispPercent / 100); }

// The box limits a command whenever the Box tool is current; otherwise the whole picture is the region.
inline OperationRegion chooseRegion(int toolMode, int boxX1, int boxY1, int boxX2, int boxY2, int dispPercent,
                                    const Picture& picture) {
    if (toolMode != kToolBox) return {0, picture.width(), 0, picture.height()};
    return {toPicture(std::min(boxX1, boxX2), dispPercent), toPicture(std::max(boxX1, boxX2), dispPercent),
            toPicture(std::min(boxY1, boxY2), dispPercent), toPicture(std::max(boxY1, boxY2), dispPercent)};
}

// The region a per-pixel command works on now: the document's box at its zoom, or the whole picture.
inline OperationRegion currentRegion(const Document& document) {
    return chooseRegion(document.ToolMode(), document.BoxX1(), document.BoxY1(), document.BoxX2(), document.BoxY2(),
                        document.DispPercent(), document.WorkingImage());
}

// What the frame needs of the window that runs it.
class OperationHost {
public:
    virtual ~OperationHost() = default;
    // The picture a run changes, with its undo copy.
    virtual Document& document() = 0;
    virtual void storeUndo() { document().StoreUndo(); }
    // Whether the frame may make the document's undo copy itself, row by row beside the run, instead
    // of calling storeUndo.
    virtual bool undoBesideRun() { return false; }
    virtual void setRunning(bool running) = 0;
    virtual bool running() const = 0;
    virtual void setProgressMax(int max) = 0;
    virtual void setProgress(int position) = 0;
    virtual bool keepPictureVisible() const = 0;  // the "View" check box
    virtual void setPictureVisible(bool visible) = 0;
    // Handles pending window messages; any command, even one that replaces the picture, may run inside.
    virtual void processMessages() = 0;
    virtual void setStatusText(const std::string& text) = 0;
    // The longest a run goes between two message processings (zero: before every row). The Stop
    // flag is still read before every row.
    virtual std::chrono::milliseconds messageInterval() const { return std::chrono::milliseconds(0); }
    // Rows first .. last-1 were changed since the last message processing: a visible picture shows
    // them again at the next one.
    virtual void showRows(int /*first*/, int /*last*/) {}
};

enum class UndoPoint { BeforeRunning, AfterSetup };

// A rule that brings its own loop over the bytes of a 24-bit row.
template <typename Rule>
concept HasBit24RowLoop = requires(std::remove_reference_t<Rule>& rule, std::uint8_t* row, int x0, int x1) {
    rule.applyToBit24Row(row, x0, x1);
};

// Runs rule (Colour -> Colour) over every pixel of the region, row by row. Window messages are
// processed whenever the host's interval has passed (before every row when it is zero), so a
// person's Stop acts within that interval and a picture on show is redrawn at most that often. The
// picture is looked up again before every row, since a nested command may have replaced it.
template <typename Rule>
void runLongOperation(OperationHost& host, const OperationRegion& region, const std::string& completionText,
                      Rule&& rule, UndoPoint undoPoint = UndoPoint::BeforeRunning) {
    using Clock = std::chrono::steady_clock;
    const auto interval = host.messageInterval();
    // However the run ends, the picture is shown again and the bar emptied; a run that fails (a rule
    // or the undo copy throws) also gives `Running` back as it was before.
    struct RunEnd {
        OperationHost& host;
        const bool runningBefore;
        bool done = false;
        void showPicture() {
            done = true;
            host.setPictureVisible(true);
            host.setProgress(0);
        }
        ~RunEnd() {
            if (done) return;
            host.setRunning(runningBefore);
            showPicture();
        }
    } runEnd{host, host.running()};
    // With messages on a budget, the undo copy is made beside the run until the first processing.
    std::optional<UndoCopy> undoCopy;
    const auto storeUndo = [&] {
        host.document().markChanged();  // the undo copy made beside the run bypasses StoreUndo
        if (host.undoBesideRun() && interval.count() > 0)
            undoCopy.emplace(host.document().WorkingImage(), host.document().UndoImage());
        else
            host.storeUndo();
    };
    if (undoPoint == UndoPoint::BeforeRunning) storeUndo();
    host.setRunning(true);
    host.setProgressMax(host.document().WorkingImage().height());
    if (!host.keepPictureVisible()) host.setPictureVisible(false);
    if (undoPoint == UndoPoint::AfterSetup) storeUndo();
    Clock::time_point nextMessages = Clock::now() + interval;
    int unshown = region.YStart;  // first changed row not yet handed to showRows
    for (int y = region.YStart; y < region.YEnd; ++y) {
        host.setProgress(y);
        if (interval.count() == 0 || Clock::now() >= nextMessages) {
            undoCopy.reset();  // a command run from here may touch either picture
            if (unshown < y) host.showRows(unshown, y);
            unshown = y;
            host.processMessages();
            nextMessages = Clock::now() + interval;
        }
        if (!host.running()) break;
        Picture& picture = host.document().WorkingImage();
        if (y < 0 || y >= picture.height()) continue;  // reads there give -1 and writes are ignored
        int x0 = std::max(region.XStart, 0), x1 = std::min(region.XEnd, picture.width());
        if (x0 >= x1) continue;
        if (undoCopy) undoCopy->waitForRow(y);
        std::uint8_t* row = picture.row(y);
        // A rule may bring its own loop over 24-bit rows, where a pixel is three bytes.
        if constexpr (HasBit24RowLoop<Rule>) {
            if (picture.format() == PixelFormat::Bit24) {
                rule.applyToBit24Row(row, x0, x1);
                continue;
            }
        }
        withRowAccess(picture, [&](auto access) {
            for (int x = x0; x < x1; ++x) access.write(row, x, rule(access.read(row, x)));
        });
    }
    undoCopy.reset();
    runEnd.showPicture();
    host.setStatusText(completionText);
}

}  // namespace qav
