#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "image/error.h"
#include "image/file_io.h"

namespace fs = std::filesystem;

namespace {

struct TempFolder {
    fs::path path = fs::temp_directory_path() / ("qav-io-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempFolder() { fs::create_directories(path); }
    ~TempFolder() { fs::remove_all(path); }
    int entries() const { return int(std::distance(fs::directory_iterator(path), fs::directory_iterator())); }
};

std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(FileIo, WritesWholeFilesAndReadsThemBack) {
    TempFolder dir;
    std::string path = (dir.path / "a.bin").string();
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
    fs::path target = dir.path / "keep.txt";
    std::ofstream(target) << "old";
    EXPECT_THROW(qav::writeFileAtomically(target.string(),
                                          [](const qav::ByteSink& sink) {
                                              sink(std::vector<std::uint8_t>{'n', 'e', 'w'});
                                              throw qav::Error("the producer failed half-way");
                                          }),
                 qav::Error);
    EXPECT_EQ(contents(target), "old");
    EXPECT_EQ(dir.entries(), 1);
}

TEST(FileIo, RefusesTargetsThatAreNotPlainWritableFiles) {
    TempFolder dir;
    fs::create_directory(dir.path / "folder");
    EXPECT_THROW(qav::writeFileAtomically((dir.path / "folder").string(), std::vector<std::uint8_t>{1}), qav::Error);
    EXPECT_TRUE(fs::is_directory(dir.path / "folder"));
    EXPECT_THROW(qav::writeFileAtomically((dir.path / "no/such/x").string(), std::vector<std::uint8_t>{1}),
                 qav::Error);
    EXPECT_THROW(qav::readFileBytes((dir.path / "missing").string()), qav::Error);
    EXPECT_THROW(qav::readFileBytes(dir.path.string()), qav::Error);
    EXPECT_EQ(dir.entries(), 1);
}

// Saving through a symbolic link writes the file it leads to and keeps the link, also for a relative
// link into another folder, a chain of links and a link to a file not there yet.
TEST(FileIo, WritesThroughSymbolicLinks) {
    TempFolder dir;
    fs::create_directories(dir.path / "pics");
    fs::path real = dir.path / "pics" / "real.bmp";
    std::ofstream(real) << "old";
    fs::create_symlink("pics/real.bmp", dir.path / "link.bmp");
    fs::create_symlink("link.bmp", dir.path / "chain.bmp");
    fs::create_symlink("pics/later.bmp", dir.path / "dangling.bmp");
    struct Case {
        const char* name;
        fs::path target;
        std::string bytes;
    };
    for (const Case& c : {Case{"link.bmp", real, "new"}, Case{"chain.bmp", real, "newer"},
                          Case{"dangling.bmp", dir.path / "pics" / "later.bmp", "made"}}) {
        std::string path = (dir.path / c.name).string();
        qav::writeFileAtomically(path, std::vector<std::uint8_t>(c.bytes.begin(), c.bytes.end()));
        EXPECT_TRUE(fs::is_symlink(dir.path / c.name)) << c.name;
        EXPECT_EQ(contents(c.target), c.bytes) << c.name;
    }
    EXPECT_EQ(dir.entries(), 4);  // pics and the three links: no temporary left beside them
    EXPECT_EQ(int(std::distance(fs::directory_iterator(dir.path / "pics"), fs::directory_iterator())), 2);
}

// A file with another hard link is rewritten in place: both names still show one file.
TEST(FileIo, KeepsHardLinksAndPermissions) {
    TempFolder dir;
    fs::path first = dir.path / "a.bmp", second = dir.path / "b.bmp";
    std::ofstream(first) << "old";
    fs::create_hard_link(first, second);
    fs::permissions(first, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    qav::writeFileAtomically(first.string(), std::vector<std::uint8_t>{'n', 'e', 'w'});
    EXPECT_EQ(contents(second), "new");
    EXPECT_EQ(fs::hard_link_count(first), 2u);
    EXPECT_EQ(fs::status(first).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(dir.entries(), 2);
}

}  // namespace
