#include "print/qpdf_join.h"

// libqpdf's own smart pointers are not used here: its headers may leave them out.
#define POINTERHOLDER_TRANSITION 4

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>

#include "image/error.h"

namespace qav::print {

namespace {
class SinkPipeline : public Pipeline {
public:
    explicit SinkPipeline(const PdfBytesSink& sink) : Pipeline("sink", nullptr), sink_(sink) {}
    void write(unsigned char const* data, size_t length) override { sink_(data, length); }
    void finish() override {}

private:
    const PdfBytesSink& sink_;
};
}  // namespace

void joinPdfFilesWithQpdf(const std::vector<std::string>& files, const PdfBytesSink& sink) {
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

}  // namespace qav::print
