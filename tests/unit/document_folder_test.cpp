// The kept print documents' folders: made and locked in the cache folder, gone with their owner, and
// taken at a later start only when the program that made them is gone: offered when they hold
// complete pages, removed when not.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "image/error.h"
#include "print/document_folder.h"
#include "temp_folder.h"

namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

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
        EXPECT_TRUE(qav::print::takeAbandonedDocuments(root).empty());
        EXPECT_TRUE(std::filesystem::exists(folder.file("document.pdf")));
    }
    EXPECT_EQ(foldersIn(root), 0);
}

TEST(DocumentFolder, TheCompletePagesOfAKilledProgramAreTakenAtTheNextStart) {
    qavtest::TempFolder home;
    const std::string root = home.file("qavprint");
    qav::print::DocumentFolder alive(root);
    qavtest::writeFile(alive.nextPage(), "alive");
    // Programs that are killed: one with two complete pages and one being written, one with only
    // a page being written. Nothing of them runs to clean up.
    for (int complete : {2, 0}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto* killed = new qav::print::DocumentFolder(root);
            for (int i = 0; i < complete; ++i) qavtest::writeFile(killed->nextPage(), "page " + std::to_string(i + 1));
            qavtest::writeFile(qav::print::DocumentFolder::partName(killed->nextPage()), std::string(1 << 20, 'x'));
            ::kill(::getpid(), SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    ASSERT_EQ(foldersIn(root), 3);
    auto left = qav::print::takeAbandonedDocuments(root);
    ASSERT_EQ(left.size(), 1u);
    const std::vector<std::string> pages = left[0]->pages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(readText(pages[1]), "page 2");
    EXPECT_EQ(foldersIn(root), 2);  // the one without a complete page is gone, the running one stays
    EXPECT_TRUE(std::filesystem::exists(alive.path()));
    EXPECT_FALSE(std::filesystem::exists(qav::print::DocumentFolder::partName(left[0]->nextPage())));
    // While this program holds them, another start does not take them again.
    EXPECT_TRUE(qav::print::takeAbandonedDocuments(root).empty());
    left.clear();  // discarded
    EXPECT_EQ(foldersIn(root), 1);
}

TEST(DocumentFolder, PagesAreRenumberedAsTheyGoAndComeAndALeftFolderStays) {
    qavtest::TempFolder home;
    const std::string root = home.file("qavprint");
    qav::print::DocumentFolder first(root);
    for (const char* text : {"a", "b", "c"}) qavtest::writeFile(first.nextPage(), text);
    first.removePage(2);
    ASSERT_EQ(first.pages().size(), 2u);
    EXPECT_EQ(readText(first.pages()[1]), "c");
    EXPECT_EQ(first.pages()[1], first.file("page-0002.pdf"));
    EXPECT_THROW(first.removePage(3), qav::Error);
    std::string leftPath;
    {
        qav::print::DocumentFolder second(root);
        qavtest::writeFile(second.nextPage(), "d");
        first.takePages(second);
        EXPECT_TRUE(second.pages().empty());
        qav::print::DocumentFolder third(root);
        qavtest::writeFile(third.nextPage(), "e");
        third.leave();
        leftPath = third.path();
    }
    ASSERT_EQ(first.pages().size(), 3u);
    EXPECT_EQ(readText(first.pages()[2]), "d");
    auto left = qav::print::takeAbandonedDocuments(root);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]->path(), leftPath);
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
