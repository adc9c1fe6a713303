#pragma once
// The plain work the program's figures are compared with, shared by the benchmark programs.
#include <cstdint>
#include <cstring>

#include "image/picture.h"

namespace qavbench {

// An undo copy into memory that already exists, then every pixel's bytes inverted by a plain loop.
inline void plainInvertWithUndo(qav::Picture& picture, qav::Picture& undo) {
    std::memcpy(undo.row(0), picture.row(0), picture.byteCount());
    for (int y = 0; y < picture.height(); ++y) {
        std::uint8_t* row = picture.row(y);
        const std::size_t bytes = std::size_t(picture.width()) * 3;
        for (std::size_t i = 0; i < bytes; ++i) row[i] = std::uint8_t(row[i] ^ 0xFF);
    }
}

}  // namespace qavbench
