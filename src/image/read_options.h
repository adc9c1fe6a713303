#pragma once
// What the caller of a picture reader decides: how large a picture it accepts and how it hears of
// the reader's progress.
#include <cstdint>
#include <functional>
#include <string>

#include "image/picture.h"

namespace qav {

struct ReadOptions {
    // Pictures whose pixel data would be larger are refused before anything is allocated.
    std::uint64_t maxPixelBytes = kMaxPixelBytes;
    // Called now and then with the work done so far out of total (units of the reader's choice);
    // it may process window messages. Returning false stops the read, which throws qav::Stopped.
    std::function<bool(std::uint64_t done, std::uint64_t total)> progress;
    // Hears of damage that still let the reader give a picture (rows that could not be decoded are
    // filled as the decoding library fills them), with the library's words for it; the reader goes on.
    std::function<void(const std::string& reason)> damaged = nullptr;

    // Tells progress; throws qav::Stopped when it asks to stop.
    void report(std::uint64_t done, std::uint64_t total) const;
    void noteDamage(const std::string& reason) const {
        if (damaged) damaged(reason);
    }
};

// "1 GiB", "64 MiB", "300 KiB": a memory size for messages.
std::string memorySizeText(std::uint64_t bytes);

}  // namespace qav
