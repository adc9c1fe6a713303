#include "image/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "image/error.h"
#include "image/picture.h"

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

std::vector<std::uint8_t> readFileBytes(const std::string& path) {
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0) throw Error("Cannot open " + path + ": " + reason() + ".");
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) throw Error("Cannot read " + path + ": " + reason() + ".");
    if (!S_ISREG(st.st_mode)) throw Error("Cannot read " + path + ": it is not a regular file.");
    // A picture file larger than the largest picture we accept plus its headers is refused unread.
    if (std::uint64_t(st.st_size) > kMaxPixelBytes + (std::uint64_t(64) << 20))
        throw Error("Cannot read " + path + ": the file is too large.");
    std::vector<std::uint8_t> bytes(std::size_t(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::read(f.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Error("Cannot read " + path + ": " + reason() + ".");
        if (n == 0) break;  // the file shrank while we read it
        done += std::size_t(n);
    }
    bytes.resize(done);
    return bytes;
}

void writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
    writeFileAtomically(path, [&](const ByteSink& sink) { sink(bytes); });
}

void writeFileAtomically(const std::string& path, const std::function<void(const ByteSink&)>& produce) {
    // The rename below would replace anything, even a read-only file or a folder: an existing target
    // must be a regular file that opens for writing, as it would have to without the safe write.
    struct stat target {};
    if (::stat(path.c_str(), &target) == 0) {
        if (!S_ISREG(target.st_mode)) throw Error("Cannot write " + path + ": it is not a regular file.");
        Fd probe{::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK)};
        if (probe.fd < 0) throw Error("Cannot write " + path + ": " + reason() + ".");
    }
    std::string folder = ".";
    if (auto slash = path.rfind('/'); slash != std::string::npos) folder = slash == 0 ? "/" : path.substr(0, slash);
    std::string temp = folder + "/.qavprint-XXXXXX";
    Fd f{::mkstemp(temp.data())};
    if (f.fd < 0) throw Error("Cannot write " + path + ": " + reason() + ".");
    auto fail = [&](const std::string& why) {
        ::unlink(temp.c_str());
        throw Error("Cannot write " + path + ": " + why + ".");
    };
    try {
        produce([&](std::span<const std::uint8_t> bytes) {
            std::size_t done = 0;
            while (done < bytes.size()) {
                ssize_t n = ::write(f.fd, bytes.data() + done, bytes.size() - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) fail(reason());
                done += std::size_t(n);
            }
        });
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    // Keep the permissions an existing file had; a new file gets the usual ones for this user.
    mode_t mode = 0666;
    if (target.st_mode != 0) {
        mode = target.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    if (::fchmod(f.fd, mode) != 0 || ::fsync(f.fd) != 0) fail(reason());
    int fd = f.fd;
    f.fd = -1;
    if (::close(fd) != 0) fail(reason());
    if (::rename(temp.c_str(), path.c_str()) != 0) fail(reason());
}

}  // namespace qav
