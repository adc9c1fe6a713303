#include "print/print_job.h"

#include <QPainter>

#include "image/error.h"
#include "print/kept_document.h"

PrintJob::PrintJob() = default;
PrintJob::~PrintJob() = default;

int PrintJob::pageCount() const { return document_ ? document_->pageCount() : 0; }

bool PrintJob::awaitsHandOver() const { return document_ && document_->finished(); }

bool PrintJob::begin(QWidget* parent) {
    document_.reset();
    handOverFailed_ = false;
    return printer().chooseDestination(parent, true);
}

void PrintJob::addPage(const qav::print::PageLayout& layout, const PageTexts& texts, const qav::Picture& picture) {
    if (!document_) document_ = std::make_unique<KeptDocument>(printer().pageFormat());
    try {
        document_->addPage(
            [&](QPainter& painter, QSize surface) { drawPage(painter, surface, layout, picture, texts); });
    } catch (const qav::Error& e) {
        const bool hadPages = document_->pageCount() > 0;
        document_.reset();
        throw qav::Error(std::string(e.what()) + (hadPages ? " The print document and its pages are discarded." : ""));
    } catch (...) {
        document_.reset();
        throw;
    }
}

bool PrintJob::readyToEnd(QWidget* parent) { return !handOverFailed_ || printer().chooseDestination(parent, false); }

void PrintJob::end(const Printer::Progress& progress) {
    if (!document_) return;
    QString pdf;
    try {
        pdf = document_->finish();
    } catch (const qav::Error& e) {
        // What could not be written is not there to print: the document is of no more use.
        document_.reset();
        throw qav::Error(std::string(e.what()) + " The print document is discarded.");
    }
    try {
        printer().handOver(pdf, QStringLiteral("Qav Print"), progress);
    } catch (const qav::Error& e) {
        handOverFailed_ = true;
        throw qav::Error(std::string(e.what()) +
                         "\nThe pages are kept: Print End tries again, Print Cansel discards them.");
    }
    handOverFailed_ = false;
    document_.reset();
}

void PrintJob::cancel() {
    document_.reset();
    handOverFailed_ = false;
}
