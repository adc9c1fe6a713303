#pragma once
// A print document kept open across several prints: each confirmed page is written to a private
// folder on disk (its layout, words, fonts and picture), so open pages cost no memory, and the whole
// document reaches the printer as one job when it ends. Discarding it leaves no file behind.
#include <cstdint>
#include <string>
#include <vector>

#include "image/picture.h"
#include "print/layout.h"

namespace qav::print {

struct FontSpec {
    std::string name = "Arial";  // UTF-8
    int points = 12;
    int colour = 0;  // 0x00BBGGRR
    bool bold = false, italic = false, underline = false, strikeOut = false;
    bool operator==(const FontSpec&) const = default;
};

struct RecordedPage {
    PageLayout layout;
    std::string title;  // UTF-8
    std::vector<std::string> lines;
    FontSpec titleFont, textFont;
    bool operator==(const RecordedPage&) const = default;
};

class RecordedDocument {
public:
    // Makes the folder (under $TMPDIR, else /tmp); throws qav::Error when it cannot.
    RecordedDocument();
    ~RecordedDocument();  // removes the folder and the pages in it
    RecordedDocument(const RecordedDocument&) = delete;
    RecordedDocument& operator=(const RecordedDocument&) = delete;

    // Writes a page; its picture is kept only when the page shows one. Throws qav::Error on a failed
    // write (the page is then not part of the document).
    void addPage(const RecordedPage& page, const Picture& picture);
    int pageCount() const { return pages_; }
    // Reads page index back with its picture (empty when the page shows none).
    RecordedPage page(int index, Picture& picture) const;
    const std::string& folder() const { return folder_; }

private:
    std::string pagePath(int index) const;
    std::string folder_;
    int pages_ = 0;
};

}  // namespace qav::print
