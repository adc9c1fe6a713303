/*
 * Keeps each page of a print document as its own file in a private temporary folder and reads it
 * back. Writer lays a page out as a fixed header followed by 64-bit numbers and length-prefixed
 * strings, and Reader takes them back in exactly the same order, so any field added, dropped or
 * moved in addPage must change page the same way. Page files are named by index, and pages_ counts
 * only pages written in full, which are the ones the destructor removes.
 */
#include "print/recorded_document.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "image/error.h"

namespace qav::print {

namespace {
// The first eight bytes of every page file; page refuses any file that does not start with them.
constexpr char kMagic[8] = {'Q', 'A', 'V', 'P', 'A', 'G', 'E', '1'};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The message carries errno from the last failing C call, so this must be called right after that
// call.
[[noreturn]] void fail(const std::string& what) {
    throw Error("The print document could not be kept on disk (" + what + ": " + std::strerror(errno) + ").");
}

class Writer {
public:
    explicit Writer(std::FILE* f) : f_(f) {}
    // A zero size writes nothing; a short fwrite is a failure.
    void bytes(const void* data, std::size_t size) {
        if (size && std::fwrite(data, 1, size, f_) != size) fail("write");
    }
    // Writes the raw bytes of the value in the host's byte order, so a page file reads back
    // correctly only where the byte order is the same.
    void number(std::int64_t v) { bytes(&v, sizeof v); }
    void text(const std::string& s) {
        number(std::int64_t(s.size()));
        bytes(s.data(), s.size());
    }
    // Stored as left, top, right, bottom, the order Reader::rect reads them.
    void rect(const Rect& r) {
        for (std::int64_t v : {r.left, r.top, r.right, r.bottom}) number(v);
    }
    // A flag of 1 or 0, then x, y and fontHeight only when the place is present.
    void place(const std::optional<TextPlace>& p) {
        number(p ? 1 : 0);
        if (p) {
            number(p->x);
            number(p->y);
            number(p->fontHeight);
        }
    }
    // The name first, then six numbers in the order Reader::font reads them back.
    void font(const FontSpec& f) {
        text(f.name);
        for (std::int64_t v : {std::int64_t(f.points), std::int64_t(f.colour), std::int64_t(f.bold),
                               std::int64_t(f.italic), std::int64_t(f.underline), std::int64_t(f.strikeOut)})
            number(v);
    }

private:
    std::FILE* f_;
};

class Reader {
public:
    explicit Reader(std::FILE* f) : f_(f) {}
    // A short read, such as from a truncated file, is reported as a damaged page, not through
    // errno.
    void bytes(void* data, std::size_t size) {
        if (size && std::fread(data, 1, size, f_) != size) throw Error("A page of the print document is damaged.");
    }
    std::int64_t number() {
        std::int64_t v = 0;
        bytes(&v, sizeof v);
        return v;
    }
    // For fields stored as 64-bit numbers but held as int: a stored 2147483648 is refused rather
    // than wrapped.
    int small() {
        std::int64_t v = number();
        if (v < INT32_MIN || v > INT32_MAX) throw Error("A page of the print document is damaged.");
        return int(v);
    }
    // The length must lie between 0 and 2^24, so a damaged length cannot ask for a huge string.
    std::string text() {
        std::int64_t size = number();
        if (size < 0 || size > (std::int64_t(1) << 24)) throw Error("A page of the print document is damaged.");
        std::string s(std::size_t(size), '\0');
        bytes(s.data(), s.size());
        return s;
    }
    Rect rect() {
        Rect r;
        r.left = number();
        r.top = number();
        r.right = number();
        r.bottom = number();
        return r;
    }
    // A flag of 0 means no place; any other value means three numbers follow.
    std::optional<TextPlace> place() {
        if (number() == 0) return std::nullopt;
        TextPlace p;
        p.x = number();
        p.y = number();
        p.fontHeight = small();
        return p;
    }
    FontSpec font() {
        FontSpec f;
        f.name = text();
        f.points = small();
        f.colour = small();
        f.bold = number() != 0;
        f.italic = number() != 0;
        f.underline = number() != 0;
        f.strikeOut = number() != 0;
        return f;
    }

private:
    std::FILE* f_;
};
}  // namespace

// mkdtemp fills in the XXXXXX inside pattern itself, so pattern holds the new folder's name
// afterwards; an empty TMPDIR is treated as unset.
RecordedDocument::RecordedDocument() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qavprint-document-XXXXXX";
    if (!mkdtemp(pattern.data())) fail("folder");
    folder_ = pattern;
}

// Only files 0 to pages_ - 1 are removed; the result of rmdir is not checked.
RecordedDocument::~RecordedDocument() {
    for (int i = 0; i < pages_; ++i) std::remove(pagePath(i).c_str());
    ::rmdir(folder_.c_str());
}

std::string RecordedDocument::pagePath(int index) const { return folder_ + "/page-" + std::to_string(index); }

void RecordedDocument::addPage(const RecordedPage& page, const Picture& picture) {
    const std::string path = pagePath(pages_);
    // "x" opens only a file that does not exist yet, so a leftover file at this index makes the
    // open fail instead of being overwritten.
    File file(std::fopen(path.c_str(), "wbx"));
    if (!file) fail("open");
    try {
        Writer w(file.get());
        w.bytes(kMagic, sizeof kMagic);
        const PageLayout& l = page.layout;
        w.number(l.outline);
        w.number(l.hasPicture);
        w.rect(l.source);
        w.rect(l.dest);
        w.number(l.frame);
        w.place(l.title);
        w.place(l.text);
        w.number(l.linePitch);
        w.text(page.title);
        w.number(std::int64_t(page.lines.size()));
        for (const std::string& line : page.lines) w.text(line);
        w.font(page.titleFont);
        w.font(page.textFont);
        // The flag written next tells page whether a picture block follows.
        const bool withPicture = l.hasPicture && !picture.empty();
        w.number(withPicture);
        if (withPicture) {
            w.number(picture.width());
            w.number(picture.height());
            w.number(int(picture.format()));
            w.number(picture.bitCount());
            w.number(std::int64_t(picture.palette().size()));
            for (Colour c : picture.palette()) w.number(c);
            w.number(picture.masks().red);
            w.number(picture.masks().green);
            w.number(picture.masks().blue);
            // Each row is written at its full stride, padding included, and page reads back stride
            // bytes per row of a picture built with the same format.
            for (int y = 0; y < picture.height(); ++y) w.bytes(picture.row(y), picture.stride());
        }
        // Flushing here makes a failed write show up inside the try; the closer ignores what
        // fclose returns.
        if (std::fflush(file.get()) != 0) fail("write");
    } catch (...) {
        file.reset();
        std::remove(path.c_str());
        throw;
    }
    ++pages_;
}

RecordedPage RecordedDocument::page(int index, Picture& picture) const {
    File file(std::fopen(pagePath(index).c_str(), "rb"));
    if (!file) fail("read");
    Reader r(file.get());
    char magic[sizeof kMagic];
    r.bytes(magic, sizeof magic);
    if (std::memcmp(magic, kMagic, sizeof kMagic) != 0) throw Error("A page of the print document is damaged.");
    RecordedPage page;
    PageLayout& l = page.layout;
    l.outline = r.number() != 0;
    l.hasPicture = r.number() != 0;
    l.source = r.rect();
    l.dest = r.rect();
    l.frame = r.number() != 0;
    l.title = r.place();
    l.text = r.place();
    l.linePitch = r.number();
    page.title = r.text();
    const std::int64_t lines = r.number();
    if (lines < 0 || lines > (std::int64_t(1) << 24)) throw Error("A page of the print document is damaged.");
    for (std::int64_t i = 0; i < lines; ++i) page.lines.push_back(r.text());
    page.titleFont = r.font();
    page.textFont = r.font();
    // Cleared first, so a page without a picture leaves the caller's picture empty.
    picture = Picture();
    if (r.number() != 0) {
        const int width = r.small(), height = r.small();
        const int format = r.small(), bits = r.small();
        const std::int64_t paletteSize = r.number();
        // The format is checked before it is cast to PixelFormat, and the palette may hold at most
        // 256 entries.
        if (format < 0 || format >= pixelFormatCount || paletteSize < 0 || paletteSize > 256)
            throw Error("A page of the print document is damaged.");
        std::vector<Colour> palette;
        for (std::int64_t i = 0; i < paletteSize; ++i) palette.push_back(r.small());
        ChannelMasks masks;
        masks.red = std::uint32_t(r.number());
        masks.green = std::uint32_t(r.number());
        masks.blue = std::uint32_t(r.number());
        const bool custom = PixelFormat(format) == PixelFormat::Custom;
        // The stored bit count is used only for the custom format; every other format is built
        // with 32.
        picture = Picture(width, height, PixelFormat(format), std::move(palette), masks, custom ? bits : 32);
        for (int y = 0; y < height; ++y) r.bytes(picture.row(y), picture.stride());
    }
    return page;
}

}  // namespace qav::print
