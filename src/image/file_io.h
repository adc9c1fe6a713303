#pragma once
// Whole-file reading and safe writing.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace qav {

// A file opened for reading and checked before a byte of it is read: it must be a regular file (a
// FIFO or a device named like a picture could keep the program waiting for ever; the open itself
// does not wait) no larger than the cap its reader gives. Errors are qav::Error naming the file.
class InputFile {
public:
    InputFile(const std::string& path, std::uint64_t maxBytes);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::string& path() const { return path_; }
    std::uint64_t size() const { return size_; }  // as it was when opened

    // Fills the pieces in order from consecutive bytes at offset (the kernel copies straight into
    // them); gives how many bytes arrived, fewer only where the file ends.
    std::size_t readAt(std::uint64_t offset, std::span<const std::span<std::uint8_t>> pieces) const;
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> bytes) const;

private:
    std::string path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// The largest file read whole: a picture file of the largest picture accepted (1 GiB of pixels) and
// room for its headers.
constexpr std::uint64_t kMaxPictureFileBytes = (std::uint64_t(1) << 30) + (std::uint64_t(64) << 20);

// What to do with a file larger than the cap: refuse it, or read only its first maxBytes.
enum class Oversize { Refuse, ReadHead };

// The whole file (or its head) through InputFile's checks.
std::vector<std::uint8_t> readFileBytes(const std::string& path, std::uint64_t maxBytes = kMaxPictureFileBytes,
                                        Oversize oversize = Oversize::Refuse);

// Writes to a temporary file in the same folder and renames it over path only when everything was
// written, so a failed write never destroys what was there. Throws qav::Error. A target with other
// hard links is rewritten in place, after the space for it has been reserved; where its file system
// cannot reserve space, it is replaced as a new file and the result is a note for the person saying
// that its links were split (nothing otherwise).
using WriteNote = std::optional<std::string>;
WriteNote writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

// Removes the temporary files of those writes that an interrupted run left in folder (regular files
// of this user, untouched for a while, so that a write going on in another run is not disturbed).
// Failures are ignored: the files are only clutter.
void removeStaleTemporaryFiles(const std::string& folder);

// The same for a file produced piece by piece: produce calls its sink with consecutive pieces. Writers
// call their sink at least every megabyte of pixels or so, with an empty piece when nothing new is
// ready, so that a sink can end a long write by throwing.
using ByteSink = std::function<void(std::span<const std::uint8_t>)>;
WriteNote writeFileAtomically(const std::string& path, const std::function<void(const ByteSink&)>& produce);

// The safe write in two steps, so that many files can be made durable together (one flush of the file
// system costs about as much as one fsync): the complete file waits under a temporary name beside its
// target until commit() puts it in place; one never committed is removed. With Flush::Later, call
// flushFileSystem() before commit(), or a crash could leave a target that is not complete.
class StagedFile {
public:
    enum class Flush { Now, Later };
    StagedFile(const std::string& path, const std::function<void(const ByteSink&)>& produce, Flush flush);
    StagedFile(StagedFile&& other) noexcept = default;
    StagedFile& operator=(StagedFile&&) = delete;

    const std::string& path() const { return path_; }
    std::uint64_t device() const { return device_; }  // of the file system that holds it
    // Makes everything written to the file system that holds this file durable (syncfs); gives the
    // reason when that failed. One flush serves every file staged on that file system before it.
    std::optional<std::string> flushFileSystem() const;
    // Puts the file in place; the note of writeFileAtomically.
    WriteNote commit();
    // Throws the error of a failed write of this file: "Cannot write <path>: <why>."
    [[noreturn]] void fail(const std::string& why) const;

private:
    // The temporary file, removed with this object unless it was put in place; it is a member of its
    // own, so that a constructor that fails midway removes it too.
    struct Temp {
        std::string path;
        Temp() = default;
        Temp(Temp&& other) noexcept : path(std::exchange(other.path, {})) {}
        Temp& operator=(Temp&&) = delete;
        ~Temp();
    };
    std::string path_, target_;
    Temp temp_;
    std::uint64_t device_ = 0;
    std::uint64_t size_ = 0;  // of the complete file
    bool inPlace_ = false;
    bool ownerKept_ = true;  // the temporary file has the target's owner
};

// Reserves size bytes for the open file fd without changing its size or contents: 0, or the errno
// value. EOPNOTSUPP means that its file system cannot reserve. Tests put another in its place.
using SpaceReserver = int (*)(int fd, std::uint64_t size);
SpaceReserver setSpaceReserver(SpaceReserver reserver);  // gives the one before

}  // namespace qav
