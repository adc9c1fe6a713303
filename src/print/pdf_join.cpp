/*
 * Joins page PDFs through qpdf, wrapping qpdf's pointer-and-length output in a span for the sink,
 * and adds up file sizes so a join's progress can be measured.
 */
#include "print/pdf_join.h"

#include <sys/stat.h>

#include "print/qpdf_join.h"

namespace qav::print {

void joinPdfFiles(const std::vector<std::string>& files, const PdfSink& sink) {
    joinPdfFilesWithQpdf(files, [&sink](const std::uint8_t* bytes, std::size_t size) { sink(std::span(bytes, size)); });
}

std::int64_t totalFileSize(const std::vector<std::string>& files) {
    std::int64_t total = 0;
    for (const std::string& file : files) {
        struct stat info {};
        // A file that stat cannot read adds nothing to the total.
        if (::stat(file.c_str(), &info) == 0) total += info.st_size;
    }
    return total;
}

}  // namespace qav::print
