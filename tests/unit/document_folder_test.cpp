// The kept print documents' folders: made and locked in the cache folder, gone with their owner, and
// removed at a later start only when the program that made them is gone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "print/document_folder.h"
#include "temp_folder.h"

namespace {

int foldersIn(const std::filesystem::path& root) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root)) count += entry.is_directory();
    return count;
}

TEST(DocumentFolder, LivesInTheCacheFolderAndGoesWithItsDocument) {
    qavtest::TempFolder home;
    const std::string root = home.file("cache/qavprint");
    {
        qav::print::DocumentFolder folder(root);
        EXPECT_EQ(std::filesystem::path(folder.path()).parent_path(), root);
        qavtest::writeFile(folder.file("document.pdf"), "pages");
        EXPECT_EQ(foldersIn(root), 1);
        // While it is held, a start of another program leaves it alone.
        EXPECT_EQ(qav::print::removeAbandonedDocuments(root), 0);
        EXPECT_TRUE(std::filesystem::exists(folder.file("document.pdf")));
    }
    EXPECT_EQ(foldersIn(root), 0);
}

TEST(DocumentFolder, TheFolderOfAKilledProgramIsRemovedAtTheNextStart) {
    qavtest::TempFolder home;
    const std::string root = home.file("qavprint");
    qav::print::DocumentFolder alive(root);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A program that keeps a page and is killed: nothing of it runs to clean up.
        auto* killed = new qav::print::DocumentFolder(root);
        qavtest::writeFile(killed->file("document.pdf"), std::string(1 << 20, 'x'));
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(foldersIn(root), 2);
    EXPECT_EQ(qav::print::removeAbandonedDocuments(root), 1);
    EXPECT_EQ(foldersIn(root), 1);
    EXPECT_TRUE(std::filesystem::exists(alive.path()));
}

TEST(DocumentFolder, CacheRootFollowsXdgCacheHome) {
    const char* saved = std::getenv("XDG_CACHE_HOME");
    const std::string before = saved ? saved : "";
    ::setenv("XDG_CACHE_HOME", "/somewhere/cache", 1);
    EXPECT_EQ(qav::print::documentCacheRoot(), "/somewhere/cache/qavprint");
    ::setenv("XDG_CACHE_HOME", "relative", 1);  // not an absolute path: ignored, as the standard says
    const char* home = std::getenv("HOME");
    EXPECT_EQ(qav::print::documentCacheRoot(), std::string(home ? home : "/tmp") + "/.cache/qavprint");
    if (saved)
        ::setenv("XDG_CACHE_HOME", before.c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
}

}  // namespace
