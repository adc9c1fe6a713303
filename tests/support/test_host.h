#pragma once
// Stand-ins for the main window when the long-operation frame runs in tests and benchmarks.
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "image/operation.h"

namespace qavtest {

// Records what the frame does; onMessages runs at each message processing and may run a nested
// command (replace the picture, clear the running flag as Stop does).
struct TestHost : qav::OperationHost {
    qav::Document doc;
    qav::Picture& picture = doc.WorkingImage();  // the document's pictures by short names
    qav::Picture& undo = doc.UndoImage();
    bool runningFlag = false, visible = true, viewChecked = false, visibleDuringRun = true;
    int progressMax = -1, undoCount = 0;
    std::vector<int> progress;
    std::string status;
    std::function<void(int row)> onMessages;
    std::chrono::milliseconds interval{0};  // the host's message interval
    bool lendsUndo = false;                 // lets the frame fill undo itself
    int messageCount = 0;
    std::vector<std::pair<int, int>> shown;  // showRows calls

    TestHost() = default;
    TestHost(const TestHost&) = delete;  // the short names would point into the other host

    qav::Document& document() override { return doc; }
    void storeUndo() override {
        doc.StoreUndo();
        ++undoCount;
    }
    bool undoBesideRun() override {
        if (lendsUndo) ++undoCount;
        return lendsUndo;
    }
    void setRunning(bool r) override { runningFlag = r; }
    bool running() const override { return runningFlag; }
    void setProgressMax(int max) override { progressMax = max; }
    void setProgress(int position) override { progress.push_back(position); }
    bool keepPictureVisible() const override { return viewChecked; }
    void setPictureVisible(bool v) override { visible = v; }
    void processMessages() override {
        ++messageCount;
        if (progress.size() == 1) visibleDuringRun = visible;
        if (onMessages) onMessages(progress.empty() ? -1 : progress.back());
    }
    void setStatusText(const std::string& text) override { status = text; }
    std::chrono::milliseconds messageInterval() const override { return interval; }
    void showRows(int first, int last) override { shown.emplace_back(first, last); }
};

// A host with nothing to show, for benchmarks: what remains is the frame's own cost. It processes
// (no) messages as often as the main window does.
struct QuietHost : qav::OperationHost {
    qav::Document doc;
    qav::Picture& picture = doc.WorkingImage();
    qav::Picture& undo = doc.UndoImage();
    bool run = false, takeUndo = true;
    QuietHost() = default;
    QuietHost(const QuietHost&) = delete;

    qav::Document& document() override { return doc; }
    void storeUndo() override {
        if (takeUndo) doc.StoreUndo();
    }
    bool undoBesideRun() override { return takeUndo; }
    std::chrono::milliseconds messageInterval() const override { return std::chrono::milliseconds(15); }
    void setRunning(bool r) override { run = r; }
    bool running() const override { return run; }
    void setProgressMax(int) override {}
    void setProgress(int) override {}
    bool keepPictureVisible() const override { return false; }
    void setPictureVisible(bool) override {}
    void processMessages() override {}
    void setStatusText(const std::string&) override {}
};

}  // namespace qavtest
