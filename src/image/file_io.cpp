#include "image/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "image/error.h"

namespace qav {

namespace {

std::string reason() { return std::strerror(errno); }

// Closes the descriptor when the scope ends, whatever happens.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

InputFile::InputFile(const std::string& path, std::uint64_t maxBytes) : path_(path) {
    // Non-blocking, so that opening a FIFO returns at once instead of waiting for a writer.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) throw Error("Cannot open " + path + ": " + reason() + ".");
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        std::string why = reason();
        ::close(fd_);
        throw Error("Cannot read " + path + ": " + why + ".");
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd_);
        throw Error("Cannot read " + path + ": it is not a regular file.");
    }
    size_ = std::uint64_t(st.st_size);
    if (size_ > maxBytes) {
        ::close(fd_);
        throw Error("Cannot read " + path + ": the file is too large (" + std::to_string(size_ >> 20) +
                    " MiB; at most " + std::to_string(maxBytes >> 20) + " MiB are read).");
    }
}

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::size_t InputFile::readAt(std::uint64_t offset, std::span<const std::span<std::uint8_t>> pieces) const {
    // One call moves up to IOV_MAX pieces; a short read (a signal, a file that shrank) goes on from
    // where it stopped, until the file ends.
    constexpr std::size_t kMaxPieces = 1024;
    std::vector<iovec> vectors;
    vectors.reserve(std::min(pieces.size(), kMaxPieces));
    std::size_t total = 0, next = 0, skip = 0;  // skip: bytes of pieces[next] already filled
    while (next < pieces.size()) {
        vectors.clear();
        for (std::size_t i = next; i < pieces.size() && vectors.size() < kMaxPieces; ++i) {
            std::size_t already = i == next ? skip : 0;
            vectors.push_back({pieces[i].data() + already, pieces[i].size() - already});
        }
        ssize_t n = ::preadv(fd_, vectors.data(), int(vectors.size()), off_t(offset + total));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Error("Cannot read " + path_ + ": " + reason() + ".");
        if (n == 0) break;
        total += std::size_t(n);
        std::size_t left = std::size_t(n) + skip;
        while (next < pieces.size() && left >= pieces[next].size()) left -= pieces[next++].size();
        skip = left;
    }
    return total;
}

std::size_t InputFile::readAt(std::uint64_t offset, std::span<std::uint8_t> bytes) const {
    const std::span<std::uint8_t> piece[1] = {bytes};
    return readAt(offset, piece);
}

std::vector<std::uint8_t> readFileBytes(const std::string& path, std::uint64_t maxBytes, Oversize oversize) {
    InputFile file(path, oversize == Oversize::Refuse ? maxBytes : std::numeric_limits<std::uint64_t>::max());
    std::vector<std::uint8_t> bytes(std::size_t(std::min(file.size(), maxBytes)));
    bytes.resize(file.readAt(0, bytes));  // the file may have shrunk since it was opened
    return bytes;
}

namespace {
constexpr std::string_view kTemporaryPrefix = ".qavprint-";  // and six characters from mkstemp
}  // namespace

WriteNote writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
    return writeFileAtomically(path, [&](const ByteSink& sink) { sink(bytes); });
}

namespace {

std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Saving through a symbolic link writes the file it leads to (following a chain of links), as
// editors do; the link itself stays. A link to nothing yet creates its target.
std::string resolveLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::string target(std::size_t(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n < 0) throw Error("Cannot write " + path + ": " + reason() + ".");
        if (std::size_t(n) >= target.size())
            throw Error("Cannot write " + path + ": the link changed while it was read.");
        target.resize(std::size_t(n));
        current = target.front() == '/' ? target : folderOf(current) + "/" + target;
    }
    throw Error("Cannot write " + path + ": it is a chain of too many symbolic links.");
}

int reserveWithFallocate(int fd, std::uint64_t size) {
    // KEEP_SIZE: the blocks are set aside without a byte of the file changing, even when it fails.
    while (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(size)) != 0)
        if (errno != EINTR) return errno;
    return 0;
}

std::atomic<SpaceReserver> spaceReserver{reserveWithFallocate};

// How an in-place copy ended: written; refused before the target changed (why), with
// cannotReserve when its file system cannot set space aside; or failed after it changed.
struct InPlaceCopy {
    std::optional<std::string> why;
    bool cannotReserve = false;
    bool targetChanged = false;
};

// Copies the finished file of size bytes over the target in place, which keeps the target's other
// hard links, its owner and its permissions. The space is reserved first, so that a full disk
// refuses the copy before it has changed a byte instead of leaving the target cut short.
enum class Reserve { First, No };
InPlaceCopy copyInPlace(const std::string& from, const std::string& to, std::uint64_t size, Reserve reserve) {
    InPlaceCopy result;
    auto failed = [&result] {
        result.why = reason();
        return result;
    };
    Fd in{::open(from.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) return failed();
    Fd out{::open(to.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK)};
    if (out.fd < 0) return failed();
    if (reserve == Reserve::First && size > 0) {
        if (int error = spaceReserver.load()(out.fd, size)) {
            result.cannotReserve = error == EOPNOTSUPP || error == ENOSYS;
            errno = error;
            return failed();
        }
    }
    result.targetChanged = true;
    std::vector<char> buffer(std::size_t(1) << 20);
    for (off_t at = 0;;) {
        ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed();
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::pwrite(out.fd, buffer.data() + done, std::size_t(n - done), at);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return failed();
            done += w;
            at += w;
        }
    }
    if (::ftruncate(out.fd, off_t(size)) != 0 || ::fsync(out.fd) != 0) return failed();
    int fd = out.fd;
    out.fd = -1;
    if (::close(fd) != 0) return failed();
    return result;
}

}  // namespace

StagedFile::StagedFile(const std::string& path, const std::function<void(const ByteSink&)>& produce, Flush flush)
    : path_(path), target_(resolveLinks(path)) {
    // The rename below would replace anything, even a read-only file or a folder: an existing target
    // must be a regular file that opens for writing, as it would have to without the safe write.
    struct stat existing {};
    const bool exists = ::stat(target_.c_str(), &existing) == 0;
    if (exists) {
        if (!S_ISREG(existing.st_mode)) throw Error("Cannot write " + path + ": it is not a regular file.");
        Fd probe{::open(target_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK)};
        if (probe.fd < 0) throw Error("Cannot write " + path + ": " + reason() + ".");
    }
    std::string temp = folderOf(target_) + "/" + std::string(kTemporaryPrefix) + "XXXXXX";
    Fd f{::mkstemp(temp.data())};
    if (f.fd < 0) throw Error("Cannot write " + path + ": " + reason() + ".");
    temp_.path = temp;
    struct stat written {};
    if (::fstat(f.fd, &written) == 0) device_ = std::uint64_t(written.st_dev);
    auto fail = [&](const std::string& why) { throw Error("Cannot write " + path + ": " + why + "."); };
    produce([&](std::span<const std::uint8_t> bytes) {
        size_ += bytes.size();
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(f.fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) fail(reason());
            done += std::size_t(n);
        }
    });
    // Keep the permissions an existing file had; a new file gets the usual ones for this user.
    mode_t mode = 0666;
    if (exists) {
        mode = existing.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    // A file with other hard links, or whose owner a new file could not take over, is written in
    // place once the complete copy is safely on disk.
    const bool hardLinked = exists && existing.st_nlink > 1;
    if (exists && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()))
        ownerKept_ = ::fchown(f.fd, existing.st_uid, existing.st_gid) == 0;
    inPlace_ = hardLinked || !ownerKept_;
    if (::fchmod(f.fd, mode) != 0 || (flush == Flush::Now && ::fsync(f.fd) != 0)) fail(reason());
    int fd = f.fd;
    f.fd = -1;
    if (::close(fd) != 0) fail(reason());
}

StagedFile::Temp::~Temp() {
    if (!path.empty()) ::unlink(path.c_str());
}

WriteNote StagedFile::commit() {
    std::string& temp = temp_.path;
    auto rename = [&] {
        if (::rename(temp.c_str(), target_.c_str()) != 0) fail(reason());
        temp.clear();
    };
    if (!inPlace_) {
        rename();
        return std::nullopt;
    }
    InPlaceCopy copy = copyInPlace(temp, target_, size_, Reserve::First);
    if (copy.cannotReserve && ownerKept_) {
        // Without a reservation an in-place write could end half done on a full disk: the links are
        // given up rather than the picture.
        rename();
        return path_ +
               " was saved as a new file, so its hard links were split: the other names of the file "
               "keep the old contents (its file system cannot reserve the space to write it in place).";
    }
    // A file of another owner keeps its owner only when written in place, reserved or not.
    if (copy.cannotReserve) copy = copyInPlace(temp, target_, size_, Reserve::No);
    if (copy.why && copy.targetChanged) {
        const std::string kept = std::exchange(temp, {});
        throw Error("Cannot write " + path_ + ": " + *copy.why + ". The complete file was kept as " + kept + ".");
    }
    if (copy.why) fail(*copy.why);  // the target is as it was; the temporary file goes with temp_
    return std::nullopt;
}

std::optional<std::string> StagedFile::flushFileSystem() const {
    Fd f{::open(temp_.path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0 || ::syncfs(f.fd) != 0) return reason();
    return std::nullopt;
}

void StagedFile::fail(const std::string& why) const { throw Error("Cannot write " + path_ + ": " + why + "."); }

WriteNote writeFileAtomically(const std::string& path, const std::function<void(const ByteSink&)>& produce) {
    return StagedFile(path, produce, StagedFile::Flush::Now).commit();
}

SpaceReserver setSpaceReserver(SpaceReserver reserver) { return spaceReserver.exchange(reserver); }

void removeStaleTemporaryFiles(const std::string& folder) {
    constexpr std::chrono::minutes kStale{1};
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const auto now = std::chrono::system_clock::now();
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (!name.starts_with(kTemporaryPrefix) || name.size() != kTemporaryPrefix.size() + 6 ||
            !std::all_of(name.begin() + std::ptrdiff_t(kTemporaryPrefix.size()), name.end(),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        if (now - std::chrono::system_clock::from_time_t(st.st_mtime) >= kStale)
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

}  // namespace qav
