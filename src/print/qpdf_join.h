#pragma once
// The part of joining kept pages that speaks to libqpdf. Its headers do not compile in clang 14's
// C++20 mode (a class of theirs holds itself in a vector), so this part is built as C++17 and its
// interface uses nothing newer.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qav::print {

using PdfBytesSink = std::function<void(const std::uint8_t* bytes, std::size_t size)>;

// As joinPdfFiles (pdf_join.h), with the bytes given as pointer and size.
void joinPdfFilesWithQpdf(const std::vector<std::string>& files, const PdfBytesSink& sink);

}  // namespace qav::print
