#pragma once
// Whole-file reading and safe writing.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace qav {

// The whole file; throws qav::Error naming the file when it cannot be read.
std::vector<std::uint8_t> readFileBytes(const std::string& path);

// Writes to a temporary file in the same folder and renames it over path only when everything was
// written, so a failed write never destroys what was there. Throws qav::Error.
void writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

// The same for a file produced piece by piece: produce calls its sink with consecutive pieces.
using ByteSink = std::function<void(std::span<const std::uint8_t>)>;
void writeFileAtomically(const std::string& path, const std::function<void(const ByteSink&)>& produce);

}  // namespace qav
