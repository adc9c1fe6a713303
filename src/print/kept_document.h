#pragma once
// The print document kept open across prints: one complete PDF file per page in a locked folder of
// our own (see DocumentFolder), so an open document costs disk, not memory, and every page whose
// print completed is on disk whatever ends the program. Every write is checked where it happens: a
// page takes its name only when all of it was written and is on disk.
#include <QIODevice>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "print/document_folder.h"
#include "print/printer.h"

class QPainter;

// The file a page is written to: every write goes straight to the file descriptor, and the first
// that fails is remembered (QPdfWriter does not look at what its writes give), so that a page is
// never taken for complete when a byte of it is missing.
class CheckedFile : public QIODevice {
public:
    // Creates path (it must not exist); throws qav::Error when it cannot.
    explicit CheckedFile(std::string path);
    ~CheckedFile() override;
    bool isSequential() const override { return true; }
    // Makes sure that everything written is on disk and as long as what was written, and closes the
    // file; throws qav::Error naming the file and the reason.
    void finish();

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    [[noreturn]] void fail(int error) const;
    std::string path_;
    int fd_ = -1;
    qint64 written_ = 0;
    int firstError_ = 0;  // errno of the first failed write
};

class KeptDocument {
public:
    // Makes the folder for a document on the given page; throws qav::Error when it cannot.
    explicit KeptDocument(const PageFormat& format, const std::string& cacheRoot = qav::print::documentCacheRoot());
    // Takes over folders an earlier run left (see takeAbandonedDocuments): their pages, in order,
    // become this document's. Pages are added on the paper of the first folder (fallback: when it
    // does not say).
    KeptDocument(std::vector<std::unique_ptr<qav::print::DocumentFolder>> left, const PageFormat& fallback);
    ~KeptDocument();  // the folder and its pages go, unless left for the next start
    KeptDocument(const KeptDocument&) = delete;
    KeptDocument& operator=(const KeptDocument&) = delete;

    // Draws the next page: draw(painter, printable size in dots). Throws qav::Error naming the file
    // and the reason when the page could not be kept; the pages kept before it stay as they were.
    void addPage(const std::function<void(QPainter&, QSize)>& draw);
    int pageCount() const { return int(pages_.size()); }
    // The complete pages' files, in their order.
    const std::vector<std::string>& pages() const { return pages_; }
    const PageFormat& format() const { return format_; }
    void removePage(int n);  // n from 1; throws qav::Error

    // Leaves the pages on disk for a later start to offer; the document is then of no more use here.
    void leave() { folder_->leave(); }

private:
    void keepPreview(const std::string& page);

    std::unique_ptr<qav::print::DocumentFolder> folder_;
    PageFormat format_;
    std::vector<std::string> pages_;
};
