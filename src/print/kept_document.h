#pragma once
// The print document kept open across prints: a PDF being written into a folder of our own, one page
// drawn into it at each print, finished when the document ends. Only the file holds the pages, so an
// open document costs disk, not memory. Every write is checked: a document reports itself finished
// only when the whole file is on disk.
#include <QFile>
#include <QString>
#include <functional>
#include <memory>

#include "print/document_folder.h"
#include "print/printer.h"

class QPainter;
class QPdfWriter;

class KeptDocument {
public:
    // Makes the folder and starts the PDF on the given page; throws qav::Error when it cannot.
    explicit KeptDocument(const PageFormat& format, const std::string& cacheRoot = qav::print::documentCacheRoot());
    ~KeptDocument();  // the folder and the file go
    KeptDocument(const KeptDocument&) = delete;
    KeptDocument& operator=(const KeptDocument&) = delete;

    // Draws the next page: draw(painter, printable size in dots). Throws qav::Error when the page
    // could not be written; the document is then damaged and cannot be printed.
    void addPage(const std::function<void(QPainter&, QSize)>& draw);
    int pageCount() const { return pages_; }

    // Ends the PDF and makes sure all of it is on disk; gives its path. Once finished, no page can be
    // added. Throws qav::Error naming the file and the reason.
    QString finish();
    bool finished() const { return finished_; }
    QString path() const { return file_.fileName(); }

private:
    [[noreturn]] void fail(const QString& reason) const;
    void checkWrites() const;  // throws when a write to the file failed

    qav::print::DocumentFolder folder_;
    QFile file_;
    std::unique_ptr<QPdfWriter> writer_;
    std::unique_ptr<QPainter> painter_;
    int pages_ = 0;
    bool finished_ = false;
};
