#pragma once
// The folder that holds a print document while it is kept open, in the user's cache folder (on disk,
// where it costs no memory). The folder is locked for as long as its program runs, so a later start
// can tell the folders of programs that are gone (killed, crashed) from those still in use.
#include <string>

namespace qav::print {

// $XDG_CACHE_HOME/qavprint, else ~/.cache/qavprint.
std::string documentCacheRoot();

class DocumentFolder {
public:
    // Makes and locks a new folder under root (made when missing); throws qav::Error when it cannot.
    explicit DocumentFolder(const std::string& root = documentCacheRoot());
    ~DocumentFolder();  // removes the folder and everything in it
    DocumentFolder(const DocumentFolder&) = delete;
    DocumentFolder& operator=(const DocumentFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    int lock_ = -1;  // the folder itself, opened and locked
};

// Removes the document folders under root whose programs are gone (nobody holds their lock); the
// folders of running programs stay. Gives how many were removed; failures are silent, as there is
// nobody to tell at start.
int removeAbandonedDocuments(const std::string& root = documentCacheRoot());

}  // namespace qav::print
