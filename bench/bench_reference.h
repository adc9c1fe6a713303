#pragma once
// The plain work the program's figures are compared with, shared by the benchmark programs.
#include <cstdint>
#include <cstring>

#include "image/picture.h"

namespace qavbench {

// An undo copy into memory that already exists, then every pixel's bytes inverted by a plain loop.
// The loop goes eight bytes at a time: a compiler that widens the byte loop (GCC at -O2 here does
// not) makes it at least that fast, and a slower reference would flatter the program.
inline void plainInvertWithUndo(qav::Picture& picture, qav::Picture& undo) {
    std::memcpy(undo.row(0), picture.row(0), picture.byteCount());
    for (int y = 0; y < picture.height(); ++y) {
        std::uint8_t* row = picture.row(y);
        const std::size_t bytes = std::size_t(picture.width()) * 3;
        std::size_t i = 0;
        for (; i + 8 <= bytes; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, row + i, 8);
            word = ~word;
            std::memcpy(row + i, &word, 8);
        }
        for (; i < bytes; ++i) row[i] = std::uint8_t(row[i] ^ 0xFF);
    }
}

}  // namespace qavbench
