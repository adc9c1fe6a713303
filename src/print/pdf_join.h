#pragma once
// Joins the one-page PDF files of a kept print document into one PDF, written piece by piece, so
// that it can go to a file or a print queue without a second copy on disk.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace qav::print {

using PdfSink = std::function<void(std::span<const std::uint8_t>)>;

// Writes one PDF holding the pages of the given files in their order (a file named twice gives its
// pages twice) to sink. Each file is read whole before the first byte goes out; throws qav::Error
// naming a file that cannot be read as a PDF. What sink throws passes through.
void joinPdfFiles(const std::vector<std::string>& files, const PdfSink& sink);

// The files' sizes together, to tell how far a join has gone (the joined PDF is about as long).
std::int64_t totalFileSize(const std::vector<std::string>& files);

}  // namespace qav::print
