#pragma once
// The undo copy of a long command, made on a second processor core while the command changes the
// rows behind it: the copy and the run share their time instead of adding it up.
#include <atomic>
#include <thread>

#include "image/picture.h"

namespace qav {

class UndoCopy {
public:
    // Gives undo the picture's shape and starts copying its rows, top to bottom. Throws as a
    // picture copy does when the memory cannot be had; without a second thread it copies at once.
    UndoCopy(const Picture& picture, Picture& undo);
    // Returns once the whole picture is copied. Until then neither picture may be touched other
    // than through waitForRow: it comes before anything that can run another command.
    ~UndoCopy();
    UndoCopy(const UndoCopy&) = delete;
    UndoCopy& operator=(const UndoCopy&) = delete;

    // Returns once row y (and every row above it) is in the undo copy, so the run may change it.
    void waitForRow(int y);

private:
    void copy();

    const Picture& picture_;
    Picture& undo_;
    std::atomic<int> copied_{0};  // rows done, top down
    std::thread thread_;
};

}  // namespace qav
