#include "print/document_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "image/error.h"

namespace qav::print {

namespace {
// A folder gets this name only once it is locked: it is made under a temporary name, locked, and
// renamed, so a start never mistakes a folder still being made for an abandoned one.
constexpr char kPrefix[] = "document-";
constexpr char kMaking[] = ".making-";

[[noreturn]] void fail(const std::string& what) {
    throw Error("The print document could not be kept on disk (" + what + ": " + std::strerror(errno) + ").");
}

// Opens a folder and takes its lock without waiting; -1 when it cannot (someone holds it).
int lockFolder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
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
    std::filesystem::remove_all(path, ignored);
}
}  // namespace

std::string documentCacheRoot() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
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
    if (!::mkdtemp(making.data())) fail(root);
    lock_ = lockFolder(making);
    const std::string name = making.substr(making.size() - 6);
    path_ = root + "/" + kPrefix + name;
    if (lock_ < 0 || ::rename(making.c_str(), path_.c_str()) != 0) {
        const int saved = errno;
        if (lock_ >= 0) ::close(lock_);
        ::rmdir(making.c_str());
        errno = saved;
        fail(making);
    }
}

DocumentFolder::~DocumentFolder() {
    removeTree(path_);
    ::close(lock_);
}

int removeAbandonedDocuments(const std::string& root) {
    DIR* folder = ::opendir(root.c_str());
    if (!folder) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(folder)) {
        if (std::strncmp(entry->d_name, kPrefix, sizeof kPrefix - 1) != 0) continue;
        const std::string path = root + "/" + entry->d_name;
        const int lock = lockFolder(path);
        if (lock < 0) continue;  // its program still runs
        removeTree(path);
        ::close(lock);
        ++removed;
    }
    ::closedir(folder);
    return removed;
}

}  // namespace qav::print
