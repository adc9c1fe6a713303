#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "image/codecs/image_file.h"
#include "image/error.h"
#include "image/file_io.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

using qavtest::fileContents;
using qavtest::TempFolder;

TEST(FileIo, WritesWholeFilesAndReadsThemBack) {
    TempFolder dir;
    std::string path = (dir.path() / "a.bin").string();
    std::vector<std::uint8_t> bytes{1, 2, 3, 0, 255};
    qav::writeFileAtomically(path, bytes);
    EXPECT_EQ(qav::readFileBytes(path), bytes);
    qav::writeFileAtomically(path, [](const qav::ByteSink& sink) {
        sink(std::vector<std::uint8_t>{9});
        sink(std::vector<std::uint8_t>{8, 7});
    });
    EXPECT_EQ(qav::readFileBytes(path), (std::vector<std::uint8_t>{9, 8, 7}));
    EXPECT_EQ(dir.entries(), 1);
}

TEST(FileIo, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    TempFolder dir;
    fs::path target = dir.path() / "keep.txt";
    std::ofstream(target) << "old";
    EXPECT_THROW(qav::writeFileAtomically(target.string(),
                                          [](const qav::ByteSink& sink) {
                                              sink(std::vector<std::uint8_t>{'n', 'e', 'w'});
                                              throw qav::Error("the producer failed half-way");
                                          }),
                 qav::Error);
    EXPECT_EQ(fileContents(target), "old");
    EXPECT_EQ(dir.entries(), 1);
}

TEST(FileIo, AStagedFileTakesItsPlaceOnlyWhenCommitted) {
    TempFolder dir;
    const fs::path target = dir.path() / "keep.txt";
    std::ofstream(target) << "old";
    auto stage = [&](const char* text) {
        return qav::StagedFile(
            target.string(),
            [text](const qav::ByteSink& sink) {
                sink({reinterpret_cast<const std::uint8_t*>(text), std::strlen(text)});
            },
            qav::StagedFile::Flush::Later);
    };
    {
        qav::StagedFile dropped = stage("dropped");
        EXPECT_EQ(fileContents(target), "old");  // complete beside it, not yet in place
        EXPECT_EQ(dir.entries(), 2);
    }
    EXPECT_EQ(fileContents(target), "old");
    EXPECT_EQ(dir.entries(), 1);

    qav::StagedFile kept = stage("new");
    qav::StagedFile moved = std::move(kept);  // the moved-from one removes nothing
    EXPECT_EQ(moved.flushFileSystem(), std::nullopt);
    moved.commit();
    EXPECT_EQ(fileContents(target), "new");
    EXPECT_EQ(dir.entries(), 1);
}

TEST(FileIo, RefusesTargetsThatAreNotPlainWritableFiles) {
    TempFolder dir;
    fs::create_directory(dir.path() / "folder");
    EXPECT_THROW(qav::writeFileAtomically((dir.path() / "folder").string(), std::vector<std::uint8_t>{1}), qav::Error);
    EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
    EXPECT_THROW(qav::writeFileAtomically((dir.path() / "no/such/x").string(), std::vector<std::uint8_t>{1}),
                 qav::Error);
    EXPECT_THROW(qav::readFileBytes((dir.path() / "missing").string()), qav::Error);
    EXPECT_THROW(qav::readFileBytes(dir.path().string()), qav::Error);
    EXPECT_EQ(dir.entries(), 1);
}

// One reader of whole files for pictures and presets: nothing that is not a regular file is read
// (a FIFO named like a picture used to freeze the program until something wrote to it), and the
// size is checked before a byte is read.
TEST(FileIo, ReadsOnlyRegularFilesAndChecksTheSizeFirst) {
    TempFolder dir;
    const std::string fifo = (dir.path() / "waiting.bmp").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& path : {fifo, std::string("/dev/zero"), dir.path().string()}) {
        SCOPED_TRACE(path);
        try {
            qav::readFileBytes(path);
            ADD_FAILURE() << "read";
        } catch (const qav::Error& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot read " + path + ": it is not a regular file.");
        }
    }
    EXPECT_THROW(qav::readPictureFile(fifo), qav::Error);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "waited for a writer";

    const std::string big = (dir.path() / "big.bin").string();
    std::ofstream(big) << std::string(3 << 20, 'x');
    try {
        qav::readFileBytes(big, std::uint64_t(2) << 20);
        ADD_FAILURE() << "read past the cap";
    } catch (const qav::Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot read " + big + ": the file is too large (3 MiB; at most 2 MiB are read).");
    }
    EXPECT_EQ(qav::readFileBytes(big, 5, qav::Oversize::ReadHead), (std::vector<std::uint8_t>(5, 'x')));
    EXPECT_EQ(qav::readFileBytes(big).size(), std::size_t(3) << 20);
}

// Many pieces filled from consecutive bytes in one go, as the BMP reader fills picture rows.
TEST(FileIo, ReadsIntoManyPiecesAndStopsAtTheEnd) {
    TempFolder dir;
    std::vector<std::uint8_t> bytes(5000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 31);
    const std::string path = (dir.path() / "p.bin").string();
    qav::writeFileAtomically(path, bytes);
    qav::InputFile file(path, 1 << 20);
    std::vector<std::vector<std::uint8_t>> buffers(2000, std::vector<std::uint8_t>(3));  // more than one call moves
    std::vector<std::span<std::uint8_t>> pieces(buffers.begin(), buffers.end());
    EXPECT_EQ(file.readAt(10, pieces), 4990u);
    for (std::size_t i = 0; i < 4990; ++i) ASSERT_EQ(buffers[i / 3][i % 3], bytes[10 + i]) << i;
}

// Saving through a symbolic link writes the file it leads to and keeps the link, also for a relative
// link into another folder, a chain of links and a link to a file not there yet.
TEST(FileIo, WritesThroughSymbolicLinks) {
    TempFolder dir;
    fs::create_directories(dir.path() / "pics");
    fs::path real = dir.path() / "pics" / "real.bmp";
    std::ofstream(real) << "old";
    fs::create_symlink("pics/real.bmp", dir.path() / "link.bmp");
    fs::create_symlink("link.bmp", dir.path() / "chain.bmp");
    fs::create_symlink("pics/later.bmp", dir.path() / "dangling.bmp");
    struct Case {
        const char* name;
        fs::path target;
        std::string bytes;
    };
    for (const Case& c : {Case{"link.bmp", real, "new"}, Case{"chain.bmp", real, "newer"},
                          Case{"dangling.bmp", dir.path() / "pics" / "later.bmp", "made"}}) {
        std::string path = (dir.path() / c.name).string();
        qav::writeFileAtomically(path, std::vector<std::uint8_t>(c.bytes.begin(), c.bytes.end()));
        EXPECT_TRUE(fs::is_symlink(dir.path() / c.name)) << c.name;
        EXPECT_EQ(fileContents(c.target), c.bytes) << c.name;
    }
    EXPECT_EQ(dir.entries(), 4);  // pics and the three links: no temporary left beside them
    EXPECT_EQ(int(std::distance(fs::directory_iterator(dir.path() / "pics"), fs::directory_iterator())), 2);
}

// A file with another hard link is rewritten in place: both names still show one file.
TEST(FileIo, KeepsHardLinksAndPermissions) {
    TempFolder dir;
    fs::path first = dir.path() / "a.bmp", second = dir.path() / "b.bmp";
    std::ofstream(first) << "old";
    fs::create_hard_link(first, second);
    fs::permissions(first, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    qav::writeFileAtomically(first.string(), std::vector<std::uint8_t>{'n', 'e', 'w'});
    EXPECT_EQ(fileContents(second), "new");
    EXPECT_EQ(fs::hard_link_count(first), 2u);
    EXPECT_EQ(fs::status(first).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(dir.entries(), 2);
}

// A hard-linked target whose new contents do not fit: the space is reserved before a byte of it
// changes, so the old contents stay whole under both names, and no temporary file is left.
TEST(FileIo, AHardLinkedTargetOnAFullDiskStaysWhole) {
    TempFolder dir;
    const fs::path disk = dir.path() / "disk";
    fs::create_directory(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << "): needs root";
    struct Unmount {
        const fs::path& at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    const fs::path first = disk / "a.bmp", second = disk / "b.bmp";
    const std::string old(100 << 10, 'o');
    qavtest::writeFile(first, old);
    fs::create_hard_link(first, second);
    // The complete copy (600 KiB) fits beside the old file; the in-place copy would need 500 KiB more.
    const std::vector<std::uint8_t> bigger(600 << 10, 'n');
    EXPECT_THROW(qav::writeFileAtomically(first.string(), bigger), qav::Error);
    EXPECT_EQ(fileContents(first), old);
    EXPECT_EQ(fileContents(second), old);
    EXPECT_EQ(int(std::distance(fs::directory_iterator(disk), fs::directory_iterator())), 2);
    // What fits is written in place, keeping the link, also when it is smaller than before.
    const std::vector<std::uint8_t> fits(300 << 10, 'f'), smaller(10, 's');
    for (const auto* bytes : {&fits, &smaller}) {
        EXPECT_EQ(qav::writeFileAtomically(first.string(), *bytes), std::nullopt);
        EXPECT_EQ(fileContents(second), std::string(bytes->begin(), bytes->end()));
        EXPECT_EQ(fs::hard_link_count(first), 2u);
    }
}

// The reservation through the writer's seam: a refusal leaves the target as it was; a file system
// that cannot reserve gets a new file under the name saved, the link split, and a note saying so.
TEST(FileIo, AReservationThatCannotBeMadeNeverCutsTheTarget) {
    struct Case {
        int error;
        bool written;
    };
    for (const Case& c : {Case{ENOSPC, false}, Case{EDQUOT, false}, Case{EOPNOTSUPP, true}}) {
        SCOPED_TRACE(std::strerror(c.error));
        TempFolder dir;
        const fs::path first = dir.path() / "a.png", second = dir.path() / "b.png";
        qavtest::writeFile(first, "old");
        fs::create_hard_link(first, second);
        static int refusal;
        refusal = c.error;
        const qav::SpaceReserver before = qav::setSpaceReserver([](int, std::uint64_t) { return refusal; });
        qav::WriteNote note;
        std::string error;
        try {
            note = qav::writeFileAtomically(first.string(), std::vector<std::uint8_t>{'n', 'e', 'w'});
        } catch (const qav::Error& e) {
            error = e.what();
        }
        qav::setSpaceReserver(before);
        EXPECT_EQ(fileContents(second), "old");
        EXPECT_EQ(fileContents(first), c.written ? "new" : "old");
        EXPECT_EQ(dir.entries(), 2);
        if (c.written) {
            ASSERT_TRUE(note.has_value());
            EXPECT_NE(note->find("hard links were split"), std::string::npos) << *note;
            EXPECT_NE(note->find(first.string()), std::string::npos) << *note;
            EXPECT_EQ(fs::hard_link_count(first), 1u);
        } else {
            EXPECT_EQ(error, "Cannot write " + first.string() + ": " + std::strerror(c.error) + ".");
            EXPECT_EQ(fs::hard_link_count(first), 2u);
        }
    }
}

}  // namespace
