/*
 * Keeps a print document as one PDF file per page inside a DocumentFolder. A new document writes
 * its paper to a format file; the takeover constructor reads that file back and moves the pages of
 * the other left folders into the first one. addPage writes each page through a CheckedFile under
 * a part name, checks length and sync, renames it to the page name, syncs the folder, and only
 * then records the page and tries a PNG thumbnail. CheckedFile is an unbuffered, sequential
 * QIODevice over a raw descriptor that remembers the first failed write, so finish() can report it
 * after QPdfWriter has ignored it.
 */
#include "print/kept_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <span>
#include <utility>

#include "image/error.h"
#include "image/file_io.h"
#include "platform/text_codec.h"
#include "print/page_thumbnail.h"

namespace {
// The file inside the document folder that holds the text made by formatText.
constexpr char kFormatFile[] = "format";

// The page a document is drawn on, kept beside its pages so that a later start adds pages to it on
// the same paper: "dpi size-id width height orientation left top right bottom", sizes in points.
std::string formatText(const PageFormat& format) {
    const QPageLayout& layout = format.layout;
    const QSizeF size = layout.pageSize().size(QPageSize::Point);
    const QMarginsF margins = layout.margins(QPageLayout::Point);
    // Doubles use 17 significant digits so they read back as the same value; the page size id and
    // orientation are written as their enum numbers.
    QStringList fields{QString::number(format.dotsPerInch),        QString::number(int(layout.pageSize().id())),
                       QString::number(size.width(), 'g', 17),     QString::number(size.height(), 'g', 17),
                       QString::number(int(layout.orientation())), QString::number(margins.left(), 'g', 17),
                       QString::number(margins.top(), 'g', 17),    QString::number(margins.right(), 'g', 17),
                       QString::number(margins.bottom(), 'g', 17)};
    return fields.join(QLatin1Char(' ')).toStdString() + "\n";
}

std::optional<PageFormat> readFormat(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    try {
        bytes = qav::readFileBytes(path, 4096);
    } catch (const qav::Error&) {
        return std::nullopt;
    }
    // simplified() trims the trailing newline and collapses runs of whitespace, so split gives no
    // empty fields.
    const QStringList fields = QString::fromLatin1(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()))
                                   .simplified()
                                   .split(QLatin1Char(' '));
    // Anything but exactly nine numbers gives nothing, and the caller then uses its fallback
    // paper.
    if (fields.size() != 9) return std::nullopt;
    std::vector<double> n;
    for (const QString& field : fields) {
        bool ok = false;
        n.push_back(field.toDouble(&ok));
        if (!ok) return std::nullopt;
    }
    // A known id rebuilds the standard size; Custom or an id outside the enum takes width and
    // height in points instead.
    const auto id = QPageSize::PageSizeId(int(n[1]));
    const QPageSize size = id != QPageSize::Custom && id >= 0 && id <= QPageSize::LastPageSize
                               ? QPageSize(id)
                               : QPageSize(QSizeF(n[2], n[3]), QPageSize::Point);
    // A resolution outside 1..100000 dots per inch rejects the whole file; a fractional one is
    // truncated below.
    if (!size.isValid() || n[0] < 1 || n[0] > 100000) return std::nullopt;
    PageFormat format;
    format.dotsPerInch = int(n[0]);
    // Any non-zero orientation number reads as landscape.
    format.layout = QPageLayout(size, n[4] != 0 ? QPageLayout::Landscape : QPageLayout::Portrait,
                                QMarginsF(n[5], n[6], n[7], n[8]), QPageLayout::Point, QMarginsF());
    return format;
}
}  // namespace

CheckedFile::CheckedFile(std::string path) : path_(std::move(path)) {
    // O_EXCL makes creation fail when the path already exists; the file is readable and writable
    // by its owner only.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // fail() throws, so the device is never opened over a bad descriptor.
    if (fd_ < 0) fail(errno);
    // Unbuffered makes every write reach writeData at once, so no bytes wait in a buffer past
    // finish().
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

CheckedFile::~CheckedFile() {
    // finish() sets fd_ to -1 once it closes the file, so only an unfinished file is closed here.
    if (fd_ >= 0) ::close(fd_);
}

void CheckedFile::fail(int error) const {
    throw qav::Error("Cannot write " + path_ + ": " + std::strerror(error) + ".");
}

qint64 CheckedFile::writeData(const char* data, qint64 size) {
    // Once a write has failed, every later one fails too, so no bytes land after a gap.
    if (firstError_ != 0) return -1;  // nothing more after a gap
    qint64 done = 0;
    while (done < size) {
        const ssize_t wrote = ::write(fd_, data + done, std::size_t(size - done));
        // A write interrupted by a signal is retried with the same range.
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            // A write that returns zero bytes is recorded as ENOSPC, since it gives no errno of
            // its own.
            firstError_ = wrote < 0 ? errno : ENOSPC;
            return -1;
        }
        done += wrote;
        // The running total is compared with the file's size in finish().
        written_ += wrote;
    }
    return size;
}

void CheckedFile::finish() {
    // The device is closed first, so nothing more can be written while the checks run.
    QIODevice::close();
    // A remembered write error is reported before sync, naming its own errno.
    if (firstError_ != 0) fail(firstError_);
    if (::fsync(fd_) != 0) fail(errno);
    struct stat info {};
    if (::fstat(fd_, &info) != 0) fail(errno);
    // The file was created empty, so its size must equal the bytes written.
    if (info.st_size != written_)
        throw qav::Error("Cannot write " + path_ + ": it holds " + std::to_string(info.st_size) + " of " +
                         std::to_string(written_) + " bytes written.");
    // fd_ is cleared before close, so a failing close is not retried by the destructor.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) fail(errno);
}

KeptDocument::KeptDocument(const PageFormat& format, const std::string& cacheRoot)
    : folder_(std::make_unique<qav::print::DocumentFolder>(cacheRoot)), format_(format) {
    // The paper is saved when the folder is made, so a later start can add pages on the same
    // paper.
    const std::string text = formatText(format);
    qav::writeFileAtomically(folder_->file(kFormatFile),
                             std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

KeptDocument::KeptDocument(std::vector<std::unique_ptr<qav::print::DocumentFolder>> left, const PageFormat& fallback)
    : format_(fallback) {
    if (left.empty()) throw qav::Error("There are no kept pages to take over.");
    folder_ = std::move(left.front());
    // A missing or unreadable format file falls back to the given paper.
    format_ = readFormat(folder_->file(kFormatFile)).value_or(fallback);
    // Pages of the second and later folders are moved into the first, in the order given.
    for (std::size_t i = 1; i < left.size(); ++i) folder_->takePages(*left[i]);
    // The page list is read back from the folder rather than kept from the moves.
    pages_ = folder_->pages();
}

KeptDocument::~KeptDocument() = default;

void KeptDocument::addPage(const std::function<void(QPainter&, QSize)>& draw) {
    const std::string page = folder_->nextPage();
    const std::string part = qav::print::DocumentFolder::partName(page);
    try {
        // The page is first written under its part name; the page name appears only after every
        // check has passed.
        CheckedFile file(part);
        {
            QPdfWriter writer(&file);
            writer.setTitle(QStringLiteral("Qav Print"));
            writer.setCreator(QStringLiteral("QavPrint"));
            writer.setResolution(format_.dotsPerInch);
            writer.setPageLayout(format_.layout);
            QPainter painter;
            if (!painter.begin(&writer)) {
                // When a write already failed, finish() throws with that reason; otherwise the
                // general error below is thrown.
                file.finish();  // says why, when a write failed
                throw qav::Error("Cannot write " + part + ": the PDF could not be started.");
            }
            draw(painter, QSize(writer.width(), writer.height()));
            painter.end();
        }
        file.finish();
        // The rename happens only after finish(), so a file under a page name is always complete.
        if (::rename(part.c_str(), page.c_str()) != 0)
            throw qav::Error("Cannot write " + page + ": " + std::strerror(errno) + ".");
        // The new name is on disk too, not only the file.
        const int folder = ::open(folder_->path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // When the folder cannot be opened, its sync is skipped without an error.
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    } catch (...) {
        ::unlink(part.c_str());
        // Any failure removes the part file and rethrows, leaving pages_ as it was.
        throw;
    }
    // The page is recorded only after its file is in place.
    pages_.push_back(page);
    keepPreview(page);
}

// The page's thumbnail, rendered from the page as kept, beside it: the kept-pages window shows ten
// pages of a large photo at once without rendering each again. Only a convenience: when it cannot
// be written, the window renders the page itself.
void KeptDocument::keepPreview(const std::string& page) {
    // A thumbnail failure never fails the page: any failed step just removes the part file.
    const QImage preview = renderPageThumbnail(page);
    const std::string path = qav::print::DocumentFolder::previewOf(page);
    const QString part = QString::fromStdString(qav::print::DocumentFolder::partName(path));
    // The PNG is saved under a part name and renamed into place, so a half-written thumbnail never
    // carries the preview name.
    if (preview.isNull() || !preview.save(part, "PNG") || ::rename(part.toStdString().c_str(), path.c_str()) != 0)
        QFile::remove(part);
}

void KeptDocument::removePage(int n) {
    folder_->removePage(n);
    // The list is re-read from the folder so it matches the files that remain.
    pages_ = folder_->pages();
}
