#include "image/undo_copy.h"

#include <algorithm>
#include <system_error>

namespace qav {

namespace {
// Rows handed over at a time: large enough that the hand-over costs nothing, small enough that the
// run starts at once.
constexpr int kRowsAtATime = 16;
}  // namespace

UndoCopy::UndoCopy(const Picture& picture, Picture& undo) : picture_(picture), undo_(undo) {
    undo_.assignShape(picture_);
    if (picture_.height() > kRowsAtATime && std::thread::hardware_concurrency() > 1) {
        try {
            thread_ = std::thread([this] { copy(); });
            return;
        } catch (const std::system_error&) {
            // no thread to be had: copied here instead
        }
    }
    copy();
}

void UndoCopy::copy() {
    for (int y = 0; y < picture_.height(); y += kRowsAtATime) {
        const int end = std::min(y + kRowsAtATime, picture_.height());
        undo_.copyRows(picture_, y, end);
        copied_.store(end, std::memory_order_release);
    }
}

void UndoCopy::waitForRow(int y) {
    // The copy runs ahead of the run nearly always; a wait, when there is one, is short.
    const int needed = std::min(y + 1, picture_.height());
    while (copied_.load(std::memory_order_acquire) < needed) std::this_thread::yield();
}

UndoCopy::~UndoCopy() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace qav
