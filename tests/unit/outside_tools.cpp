/*
 * Runs outside tools for the decoding tests and checks the program's pictures against them. It
 * builds one shared folder holding a generated 16-bit RGBA PAM source, which the tests turn into
 * files of each kind. It also has ImageMagick decode a file to raw 16-bit RGB over white and
 * rounds that to colours. The program's picture is then compared channel by channel against those
 * colours. Any shell command that fails throws with its captured output.
 */
#include "outside_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace qavtest {

// `command -v` exits 0 only when the name resolves, so any other status from system() counts as
// missing.
bool haveConvert() { return std::system("command -v convert >/dev/null 2>&1") == 0; }

void runCommand(const std::string& command) {
    // Appending 2>&1 sends the command's error text into the pipe, so the exception below can
    // carry it.
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run: " + command);
    std::string output;
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
    // pclose returns the command's exit status, so any nonzero exit throws with everything read.
    if (::pclose(pipe) != 0) throw std::runtime_error("failed: " + command + "\n" + output);
}

void writeSourcePam(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P7\nWIDTH " << kSourceWidth << "\nHEIGHT " << kSourceHeight
        << "\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    for (int y = 0; y < kSourceHeight; ++y)
        for (int x = 0; x < kSourceWidth; ++x) {
            // The alpha channel is an 8-bit value times 257, which spans 0 to 65535 exactly.
            const unsigned samples[4] = {unsigned(x * 1771 + y * 97) % 65536, unsigned(y * 2851 + x * 13) % 65536,
                                         unsigned((x + y) * 1201) % 65536, unsigned((x * 7 + y * 11) % 256) * 257};
            // Each sample is written high byte first, as PAM requires.
            for (unsigned s : samples) out.put(char(s >> 8)).put(char(s & 0xFF));
        }
    if (!out) throw std::runtime_error("cannot write " + path);
}

const TempFolder* madeFilesFolder() {
    // A function-local static is made once for the whole run. A null result when convert is
    // missing also stays, so later calls do not retry.
    static const std::unique_ptr<TempFolder> folder = []() -> std::unique_ptr<TempFolder> {
        if (!haveConvert()) return nullptr;
        auto made = std::make_unique<TempFolder>();
        writeSourcePam(made->file("source.pam"));
        return made;
    }();
    return folder.get();
}

std::vector<std::uint8_t> fileBytes(const std::string& path) {
    const std::string text = fileContents(path);
    return {text.begin(), text.end()};
}

std::vector<qav::Colour> referenceColours(const std::string& path, int width, int height) {
    const std::string rgbPath = path + ".rgb";
    // ImageMagick cuts 16-bit samples down to 8 bits; the program rounds them. The reference is taken
    // at 16 bits and rounded here.
    runCommand("convert '" + path +
               "[0]' -background white -alpha remove -alpha off -depth 16 -endian MSB 'rgb:" + rgbPath + "'");
    std::ifstream in(rgbPath, std::ios::binary);
    std::vector<qav::Colour> colours;
    // Rounds to nearest: 128 gives (32640 + 32767) / 65535 = 0, and 129 gives 65662 / 65535 = 1.
    auto rounded = [](const unsigned char* s) { return int(((s[0] << 8 | s[1]) * 255u + 32767) / 65535); };
    for (int i = 0; i < width * height; ++i) {
        unsigned char c[6] = {};
        in.read(reinterpret_cast<char*>(c), 6);
        colours.push_back(qav::rgb(rounded(c), rounded(c + 2), rounded(c + 4)));
    }
    // A short file still fills the vector with zeroed colours, so this check is what reports it.
    if (!in) throw std::runtime_error("short reference decoding of " + path);
    return colours;
}

void expectLikeImageMagick(const qav::Picture& picture, const std::string& path, qav::PixelFormat format,
                           int tolerance) {
    // ASSERT returns from this function early, so a wrong size never indexes past the reference.
    ASSERT_EQ(picture.width(), kSourceWidth);
    ASSERT_EQ(picture.height(), kSourceHeight);
    EXPECT_EQ(picture.format(), format);
    const std::vector<qav::Colour> reference = referenceColours(path, picture.width(), picture.height());
    int largest = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const qav::Colour a = picture.read(x, y), b = reference[std::size_t(y * picture.width() + x)];
            // Keeps the single largest channel difference over all pixels. For example, (10,20,30)
            // against (12,20,25) gives 5, and the tolerance is tested once at the end.
            largest =
                std::max({largest, std::abs(qav::redOf(a) - qav::redOf(b)), std::abs(qav::greenOf(a) - qav::greenOf(b)),
                          std::abs(qav::blueOf(a) - qav::blueOf(b))});
        }
    EXPECT_LE(largest, tolerance);
}

}  // namespace qavtest
