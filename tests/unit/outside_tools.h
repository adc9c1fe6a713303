#pragma once
// ImageMagick and libtiff's tools, run by the decoding tests to make files of every kind and to decode
// them independently of the program's readers.
#include <cstdint>
#include <string>
#include <vector>

#include "image/picture.h"
#include "temp_folder.h"

namespace qavtest {

// Whether `convert` (ImageMagick) can be run; the tests that need it are skipped, loudly, without it.
bool haveConvert();

// Runs a shell command; throws std::runtime_error with its output when it fails.
void runCommand(const std::string& command);

// A 16-bit RGBA PAM file of size kSourceWidth x kSourceHeight with colours and alpha that vary along
// both directions: the source every kind of file is made from.
constexpr int kSourceWidth = 37, kSourceHeight = 23;
void writeSourcePam(const std::string& path);

// A folder for the whole test run holding source.pam (see writeSourcePam), made at the first call;
// nothing when convert is missing, and the test is to be skipped.
const TempFolder* madeFilesFolder();
inline constexpr const char* kNoConvert =
    "ImageMagick's convert is not installed (scripts/install-deps.sh installs it)";

std::vector<std::uint8_t> fileBytes(const std::string& path);

// ImageMagick's reading of the file's first page, laid over white, as colours row by row (16-bit
// samples rounded to 8 bits).
std::vector<qav::Colour> referenceColours(const std::string& path, int width, int height);

// Expects a picture of the source's size and the given format whose colours differ from
// referenceColours(path) by at most tolerance in any channel.
void expectLikeImageMagick(const qav::Picture& picture, const std::string& path, qav::PixelFormat format,
                           int tolerance);

}  // namespace qavtest
