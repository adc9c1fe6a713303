#pragma once
// What the caller of a picture reader decides: how large a picture it accepts and how it hears of
// the reader's progress.
#include <cstdint>
#include <functional>
#include <string>

#include "image/error.h"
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
    // Which page of a file of several pages to read, from 0; a file of one page has only page 0.
    int page = 0;

    // Tells progress; throws qav::Stopped when it asks to stop.
    void report(std::uint64_t done, std::uint64_t total) const;
    void noteDamage(const std::string& reason) const {
        if (damaged) damaged(reason);
    }
};

// The error for a page the file does not have: "<name> has no page 4: it has 3 pages."
Error noSuchPage(const std::string& name, int page, int pageCount);

// "1 GiB", "64 MiB", "300 KiB": a memory size for messages.
std::string memorySizeText(std::uint64_t bytes);

}  // namespace qav
