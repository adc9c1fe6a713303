/*
 * Keeps each print document in a folder of its own under a cache root, locked with flock through a
 * descriptor on the folder itself, which also serves for fsync after renames. A folder is made
 * under a temporary name, locked, and only then renamed. Pages are numbered files, and removePage
 * and takePages renumber them so the numbers stay 1 to n. At start, takeAbandonedDocuments locks
 * the folders nobody holds and deletes their unfinished page files. It returns those with pages
 * oldest first, and every folder not left is removed when its object is destroyed.
 */
#include "print/document_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "image/error.h"

namespace qav::print {

namespace {
// A folder gets this name only once it is locked: it is made under a temporary name, locked, and
// renamed, so a start never mistakes a folder still being made for an abandoned one.
constexpr char kPrefix[] = "document-";
// The leading dot keeps a folder still being made from matching kPrefix, so the scan at start
// skips it.
constexpr char kMaking[] = ".making-";
constexpr char kPagePrefix[] = "page-";
constexpr char kPageSuffix[] = ".pdf";

// The message uses errno as it is when fail runs, so callers restore errno after any clean-up
// call.
[[noreturn]] void fail(const std::string& what) {
    throw Error("The print document could not be kept on disk (" + what + ": " + std::strerror(errno) + ").");
}

// Opens a folder and takes its lock without waiting; -1 when it cannot (someone holds it).
int lockFolder(const std::string& path) {
    // O_DIRECTORY refuses anything but a folder, and O_NOFOLLOW refuses a symbolic link as the
    // last part of the path.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    // LOCK_NB makes a lock someone holds fail at once instead of waiting. errno is kept across
    // close so the caller's fail reports the flock error.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

void removeTree(const std::string& path) {
    std::error_code ignored;
    // The error_code overload does not throw; a failed removal is simply left as it is.
    std::filesystem::remove_all(path, ignored);
}

std::string pageName(int n) {
    char name[32];
    // Pads to four digits: 7 gives page-0007.pdf. Larger numbers just take more digits, and
    // pageNumber reads up to six.
    std::snprintf(name, sizeof name, "%s%04d%s", kPagePrefix, n, kPageSuffix);
    return name;
}

// The number of a complete page's file name; 0 for any other name.
int pageNumber(const std::string& name) {
    const std::size_t prefix = sizeof kPagePrefix - 1, suffix = sizeof kPageSuffix - 1;
    // The name must be longer than prefix and suffix together, so at least one digit sits between
    // them.
    if (name.size() <= prefix + suffix || name.compare(0, prefix, kPagePrefix) != 0 ||
        name.compare(name.size() - suffix, suffix, kPageSuffix) != 0)
        return 0;
    const std::string digits = name.substr(prefix, name.size() - prefix - suffix);
    // At most six digits keeps atoi within int. "page-0000.pdf" gives 0 and so is no page, and
    // "page-12a.pdf" is refused.
    if (digits.size() > 6 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    return std::atoi(digits.c_str());
}

void renameOrFail(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) fail(to);
}
}  // namespace

std::string documentCacheRoot() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // Only an absolute XDG_CACHE_HOME is used; /tmp stands in when HOME is unset or empty.
    if (cache && *cache == '/') return std::string(cache) + "/qavprint";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.cache/qavprint";
}

DocumentFolder::DocumentFolder(const std::string& root) {
    std::error_code error;
    std::filesystem::create_directories(root, error);
    if (error) {
        errno = error.value();
        fail(root);
    }
    std::string making = root + "/" + kMaking + "XXXXXX";
    // mkdtemp replaces the six X characters in place, so making now holds the real name.
    if (!::mkdtemp(making.data())) fail(root);
    lock_ = lockFolder(making);
    // The six characters carry over to the final name, e.g. .making-a1B2c3 becomes
    // document-a1B2c3.
    const std::string name = making.substr(making.size() - 6);
    path_ = root + "/" + kPrefix + name;
    // When locking or renaming fails, the temporary folder is removed and errno is restored, so
    // fail reports the first error.
    if (lock_ < 0 || ::rename(making.c_str(), path_.c_str()) != 0) {
        const int saved = errno;
        if (lock_ >= 0) ::close(lock_);
        ::rmdir(making.c_str());
        errno = saved;
        fail(making);
    }
}

// Takes ownership of the locked descriptor; the destructor closes it.
DocumentFolder::DocumentFolder(std::string path, int lock) : path_(std::move(path)), lock_(lock) {}

DocumentFolder::~DocumentFolder() {
    // The tree goes before the lock is closed, so another start cannot take the folder while it is
    // being deleted.
    if (!left_) removeTree(path_);
    if (lock_ >= 0) ::close(lock_);
}

void DocumentFolder::leave() {
    if (left_) return;
    // With left_ set, the destructor neither removes the folder nor closes the descriptor a second
    // time.
    left_ = true;
    ::close(lock_);
    lock_ = -1;
}

std::vector<std::string> DocumentFolder::pages() const {
    std::vector<std::pair<int, std::string>> found;
    if (DIR* folder = ::opendir(path_.c_str())) {
        // readdir gives no order, hence the sort by number. Previews, .part files, "." and ".."
        // give 0 and are skipped.
        while (const dirent* entry = ::readdir(folder))
            if (const int n = pageNumber(entry->d_name)) found.emplace_back(n, file(entry->d_name));
        ::closedir(folder);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (auto& page : found) paths.push_back(std::move(page.second));
    return paths;
}

std::string DocumentFolder::previewOf(const std::string& page) {
    const std::size_t suffix = sizeof kPageSuffix - 1;
    // Swaps the .pdf ending for .png: page-0003.pdf gives page-0003.png.
    return page.substr(0, page.size() >= suffix ? page.size() - suffix : 0) + ".png";
}

// The next number is the count plus one, which holds only because pages stay numbered 1 to n
// without gaps.
std::string DocumentFolder::nextPage() const { return file(pageName(int(pages().size()) + 1)); }

void DocumentFolder::removePage(int n) {
    const std::vector<std::string> all = pages();
    if (n < 1 || n > int(all.size())) throw Error("There is no page " + std::to_string(n) + " to remove.");
    if (::unlink(all[std::size_t(n - 1)].c_str()) != 0) fail(all[std::size_t(n - 1)]);
    ::unlink(previewOf(all[std::size_t(n - 1)]).c_str());
    // Each later page at index i takes number i, one less than before. Removing page 2 of 4
    // renames page-0003 to page-0002, then page-0004 to page-0003, so every target is already
    // free.
    for (std::size_t i = std::size_t(n); i < all.size(); ++i) {
        renameOrFail(all[i], file(pageName(int(i))));
        ::rename(previewOf(all[i]).c_str(), previewOf(file(pageName(int(i)))).c_str());  // when it has one
    }
    ::fsync(lock_);
}

void DocumentFolder::takePages(DocumentFolder& other) {
    // The other folder's pages follow on in their order after this folder's count, and leave it
    // with no complete pages.
    int next = int(pages().size());
    for (const std::string& page : other.pages()) {
        const std::string moved = file(pageName(++next));
        renameOrFail(page, moved);
        ::rename(previewOf(page).c_str(), previewOf(moved).c_str());  // when it has one
    }
    ::fsync(lock_);
}

std::vector<std::unique_ptr<DocumentFolder>> takeAbandonedDocuments(const std::string& root) {
    std::vector<std::pair<std::int64_t, std::unique_ptr<DocumentFolder>>> found;
    if (DIR* folder = ::opendir(root.c_str())) {
        while (const dirent* entry = ::readdir(folder)) {
            // Only renamed, finished folders are looked at; .making- folders never match.
            if (std::strncmp(entry->d_name, kPrefix, sizeof kPrefix - 1) != 0) continue;
            const std::string path = root + "/" + entry->d_name;
            const int lock = lockFolder(path);
            if (lock < 0) continue;  // its program still runs
            auto taken = std::make_unique<DocumentFolder>(path, lock);
            // A page whose print did not complete never took its name: it is of no use.
            if (DIR* files = ::opendir(path.c_str())) {
                while (const dirent* file = ::readdir(files)) {
                    const std::string name = file->d_name;
                    // A .part file is a page whose writing never completed.
                    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0)
                        ::unlink(taken->file(name).c_str());
                }
                ::closedir(files);
            }
            const std::vector<std::string> pages = taken->pages();
            if (pages.empty()) continue;  // removed as it goes
            struct stat info {};
            // Age is the first page's modification time; a failed stat gives 0, which sorts that
            // folder first.
            const std::int64_t made = ::stat(pages.front().c_str(), &info) == 0 ? std::int64_t(info.st_mtime) : 0;
            found.emplace_back(made, std::move(taken));
        }
        ::closedir(folder);
    }
    // A stable sort keeps directory order among folders of equal time.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::unique_ptr<DocumentFolder>> folders;
    for (auto& entry : found) folders.push_back(std::move(entry.second));
    return folders;
}

}  // namespace qav::print
