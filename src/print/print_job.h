#pragma once
// The open print document: pages recorded as each print is confirmed, handed to the printer as one
// job when the document ends, or discarded.
#include <memory>

#include "image/picture.h"
#include "print/page_painter.h"
#include "print/recorded_document.h"

class QWidget;

class PrintJob {
public:
    PrintJob();
    ~PrintJob();

    bool isOpen() const { return document_ != nullptr; }
    int pageCount() const { return document_ ? document_->pageCount() : 0; }

    // Opens a document (the printer may ask where a PDF goes); false when the person cancels.
    bool begin(QWidget* parent);
    void addPage(const qav::print::PageLayout& layout, const PageTexts& texts, const qav::Picture& picture);
    // Prints every recorded page as one job titled "Qav Print", then closes the document. When the
    // printer fails the document stays open, so that nothing is lost.
    void end();
    void cancel();  // discards the pages; nothing reaches the printer

private:
    std::unique_ptr<qav::print::RecordedDocument> document_;
};
