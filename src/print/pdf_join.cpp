#include "print/pdf_join.h"

// libqpdf's own smart pointers are not used here: its headers may leave them out.
#define POINTERHOLDER_TRANSITION 4

// JSON first: later qpdf headers hold it in containers, which clang wants complete.
#include <qpdf/JSON.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <sys/stat.h>

#include <memory>

#include "image/error.h"

namespace qav::print {

namespace {
class SinkPipeline : public Pipeline {
public:
    explicit SinkPipeline(const PdfSink& sink) : Pipeline("sink", nullptr), sink_(sink) {}
    void write(unsigned char const* data, size_t length) override { sink_(std::span(data, length)); }
    void finish() override {}

private:
    const PdfSink& sink_;
};
}  // namespace

void joinPdfFiles(const std::vector<std::string>& files, const PdfSink& sink) {
    QPDF joined;
    joined.emptyPDF();
    QPDFPageDocumentHelper pages(joined);
    // The pages' streams are read from their files as the joined document is written.
    std::vector<std::unique_ptr<QPDF>> sources;
    for (const std::string& file : files) {
        try {
            auto source = std::make_unique<QPDF>();
            source->setSuppressWarnings(true);
            source->processFile(file.c_str());
            for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*source).getAllPages()) pages.addPage(page, false);
            sources.push_back(std::move(source));
        } catch (const std::exception& e) {
            throw Error("The kept page " + file + " cannot be read: " + e.what());
        }
    }
    SinkPipeline pipeline(sink);
    QPDFWriter writer(joined);
    writer.setOutputPipeline(&pipeline);
    // The pages' streams go as they are: they were compressed when drawn.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(false);
    try {
        writer.write();
    } catch (const QPDFExc& e) {
        throw Error("The kept pages cannot be joined: " + std::string(e.what()));
    }
}

std::int64_t totalFileSize(const std::vector<std::string>& files) {
    std::int64_t total = 0;
    for (const std::string& file : files) {
        struct stat info {};
        if (::stat(file.c_str(), &info) == 0) total += info.st_size;
    }
    return total;
}

}  // namespace qav::print
