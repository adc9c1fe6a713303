#pragma once
// The open print document: each confirmed page is kept on disk as a PDF of its own, and the pages
// are handed to the printer as one job when the document ends, or discarded.
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/picture.h"
#include "print/document_folder.h"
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
    // The page the pages are drawn on: the open document's, else the printer's.
    PageFormat pageFormat() const;

    // Whether it is settled where the document goes; a new document settles it before its first
    // page (the printer may ask for a PDF name), pages taken over from an earlier run or kept across
    // a printer change before the next page or the hand-over. False when the person cancels.
    bool destinationSettled() const { return settled_; }
    bool settleDestination(QWidget* parent);
    // Draws a page into the document, which is started on the printer's page at its first page.
    // Throws qav::Error naming the file and the reason when the page cannot be kept; the pages kept
    // before it stay, intact and printable.
    void addPage(const qav::print::PageLayout& layout, const PageTexts& texts, const qav::Picture& picture);
    // Before end: settles where the document goes and, when the printer's paper is not the pages'
    // paper, asks whether to send them as they are. False when the person cancels; the pages stay.
    bool readyToEnd(QWidget* parent);
    // Hands the pages to the printer as one job titled "Qav Print", then closes the document;
    // progress(done, total) follows the hand-over. Gives what the printer said when the job did not
    // complete there (empty: complete). When the printer or the file fails, throws qav::Error and
    // the document stays open with its pages, so that nothing is lost.
    QString end(const Printer::Progress& progress = {});
    void cancel();  // discards the pages; nothing reaches the printer
    // The kept pages' files, in their order; removes page n (from 1), the document closing with its
    // last page. Throws qav::Error.
    std::vector<std::string> pages() const;
    void removePage(int n);

    // The printer setup changed while pages are kept: they go where it now says.
    void printerChanged() { settled_ = false; }
    // Takes over the pages an earlier run left (see takeAbandonedDocuments) as the open document.
    void takeOver(std::vector<std::unique_ptr<qav::print::DocumentFolder>> left);
    // Leaves the kept pages on disk for the next start, as the program ends without a question;
    // no page can be added afterwards.
    void leaveForNextStart();

private:
    std::unique_ptr<KeptDocument> document_;
    bool settled_ = false;
    bool handOverFailed_ = false;
    bool ending_ = false;  // the pages were left for the next start
};
