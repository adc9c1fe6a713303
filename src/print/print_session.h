#pragma once
// The print document kept open across prints: Print adds a page through the layout window, Print
// End hands the document to the printer, Print Cansel discards it, and the pages still kept are
// asked about as the program ends and offered again at the next start.
#include <QString>
#include <memory>
#include <vector>

#include "image/picture.h"
#include "print/document_folder.h"

class PrintJob;
class QWidget;
class TForm3;
class TForm5;

// Where a print session reports: the main window's status line, progress bar and page indicator.
class PrintProgress {
public:
    virtual ~PrintProgress() = default;
    virtual void setStatus(const QString& text) = 0;
    virtual void setProgressMax(int max) = 0;
    virtual void setProgress(int position) = 0;
    // The layout window's page count changed.
    virtual void UpdatePageIndicator() = 0;
};

class PrintSession {
public:
    // layout: the layout window, which holds the page count and lists the kept pages; notice: the
    // "Printing !" notice; owner: the window the questions belong to.
    PrintSession(TForm3& layout, TForm5& notice, PrintProgress& progress, QWidget* owner);
    ~PrintSession();

    // Print: the layout window, then the page on its OK.
    void print(const qav::Picture& picture);
    void showPrinterSetup();
    // Print Cansel and Print End; neither does anything without pages or during a hand-over.
    void cancel();
    void end();
    // Ends the open document; false when the person cancelled a question on the way.
    bool endDocument();
    // Asked as the program ends: kept pages are printed, discarded, or keep the program running.
    bool mayClose();
    // At start: pages an earlier run left kept for printing are offered, to keep or discard.
    void offerLeftPages(std::vector<std::unique_ptr<qav::print::DocumentFolder>> left);
    // Ending without questions: the kept pages stay on disk for the next start.
    void leaveForNextStart();

private:
    TForm3& layout_;
    TForm5& notice_;
    PrintProgress& progress_;
    QWidget* owner_;
    std::unique_ptr<PrintJob> job_;
    bool handingOver_ = false;  // a print document is going to the printer
};
