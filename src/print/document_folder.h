#pragma once
// The folder that holds a print document while it is kept open, in the user's cache folder (on disk,
// where it costs no memory). Each page is a complete PDF file of its own, which takes its name only
// once all of it is on disk, so every page whose print completed survives a kill, a crash or a
// logout. The folder is locked for as long as its program runs, so a later start can tell the
// folders of programs that are gone (killed, crashed, ended) from those still in use.
#include <memory>
#include <string>
#include <vector>

namespace qav::print {

// $XDG_CACHE_HOME/qavprint, else ~/.cache/qavprint.
std::string documentCacheRoot();

class DocumentFolder {
public:
    // Makes and locks a new folder under root (made when missing); throws qav::Error when it cannot.
    explicit DocumentFolder(const std::string& root = documentCacheRoot());
    // Takes over a folder whose lock this program already holds (lock: the folder, opened and locked).
    DocumentFolder(std::string path, int lock);
    ~DocumentFolder();  // removes the folder and everything in it, unless it was left
    DocumentFolder(const DocumentFolder&) = delete;
    DocumentFolder& operator=(const DocumentFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    // The complete pages, in their order: page-0001.pdf, page-0002.pdf ... as full paths.
    std::vector<std::string> pages() const;
    // The name the next page takes once complete, and the name it is written under until then.
    std::string nextPage() const;
    static std::string partName(const std::string& page) { return page + ".part"; }
    // The small picture kept beside a page (page-0001.png), when there is one.
    static std::string previewOf(const std::string& page);
    // Removes page n (from 1) and gives the later pages one number less. Throws qav::Error.
    void removePage(int n);
    // Moves the pages of other after this folder's own; other is empty afterwards. Throws qav::Error.
    void takePages(DocumentFolder& other);

    // Ends the lock and leaves the folder as it is, for a later start to offer.
    void leave();

private:
    std::string path_;
    int lock_ = -1;  // the folder itself, opened and locked
    bool left_ = false;
};

// Locks the document folders under root whose programs are gone (nobody holds their lock). Folders
// with complete pages are given, oldest first, for the person to keep or discard; the others (and
// unfinished page files) are removed. The folders of running programs are left alone. Failures are
// silent, as there is nobody to tell at start.
std::vector<std::unique_ptr<DocumentFolder>> takeAbandonedDocuments(const std::string& root = documentCacheRoot());

}  // namespace qav::print
