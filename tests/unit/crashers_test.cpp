// Every file in tests/fixtures/crashers/ once broke a reader (a fuzz finding, or a hand-made case of
// the same kind). Each must be refused with a message for the user, or read into a sound picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "colorchange/preset_file.h"
#include "image/codecs/image_file.h"
#include "image/error.h"
#include "image/path_rules.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> crashers() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(fs::path(QAV_FIXTURES_DIR) / "crashers"))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::ranges::sort(files);
    return files;
}

// Reads the file with the reader its extension names; false when no reader takes it.
bool readWithItsReader(const fs::path& file) {
    std::string path = file.string(), extension = file.extension().string();
    if (extension == ".QPS") {
        qav::loadPresetFile(path, {});
        return true;
    }
    if (qav::pictureKindOf(path) == qav::PictureKind::None) return false;
    auto opened = qav::readPictureFile(path);
    const qav::Picture& picture = opened->picture;
    EXPECT_EQ(picture.byteCount(), qav::Picture::bytesFor(picture.width(), picture.height(), picture.bitCount()));
    if (!picture.empty()) {
        EXPECT_NE(picture.read(picture.width() - 1, picture.height() - 1), qav::kOutside);
    }
    return true;
}

TEST(Crashers, EachFailsCleanlyOrReadsSafely) {
    std::vector<fs::path> files = crashers();
    ASSERT_FALSE(files.empty()) << "the crashers folder holds the cases this test runs";
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        try {
            EXPECT_TRUE(readWithItsReader(file)) << "no reader for this extension: name crashers by their reader";
        } catch (const qav::Error& e) {
            EXPECT_GT(std::string(e.what()).size(), 0u);
        }
    }
}

}  // namespace
