#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

}  // namespace
