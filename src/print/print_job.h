#pragma once
// The open print document: each confirmed page is drawn into a PDF kept on disk, and the finished
// document is handed to the printer as one job when it ends, or discarded.
#include <functional>
#include <memory>

#include "image/picture.h"
#include "print/page_painter.h"
#include "print/printer.h"

class KeptDocument;
class QWidget;

class PrintJob {
public:
    PrintJob();
    ~PrintJob();

    bool isOpen() const { return document_ != nullptr; }
    int pageCount() const;
    // A document whose hand-over failed: finished, its pages waiting for Print End or Print Cansel.
    bool awaitsHandOver() const;

    // Settles where a new document goes (the printer may ask for a PDF name); false when the person
    // cancels.
    bool begin(QWidget* parent);
    // Draws a page into the document, which is started on the printer's page at its first page.
    // Throws qav::Error when the page cannot be written; a document that a failed write has damaged is
    // discarded.
    void addPage(const qav::print::PageLayout& layout, const PageTexts& texts, const qav::Picture& picture);
    // Before end: after a failed hand-over, settles where the document goes now (the printer may ask
    // for another PDF name); false when the person cancels, the document staying open.
    bool readyToEnd(QWidget* parent);
    // Finishes the document and hands it to the printer as one job titled "Qav Print", then closes
    // it; progress(done, total) follows the hand-over. When the printer or the file fails, throws
    // qav::Error and the document stays open with its pages, so that nothing is lost.
    void end(const Printer::Progress& progress = {});
    void cancel();  // discards the pages; nothing reaches the printer

private:
    std::unique_ptr<KeptDocument> document_;
    bool handOverFailed_ = false;
};
