// qavprint-batch run as a person runs it: its files against the core's commands, its errors and exit
// statuses, refused name collisions, and a run stopped by a signal.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "adjust/depth.h"
#include "adjust/filters.h"
#include "adjust/trimming.h"
#include "colorchange/preset_file.h"
#include "image/codecs/bmp.h"
#include "image/codecs/image_file.h"
#include "image/codecs/jpeg.h"
#include "image/error.h"
#include "image/file_io.h"
#include "jpeg_writer.h"
#include "photo.h"
#include "temp_folder.h"
#include "test_host.h"
#include "tiff_pages.h"

namespace fs = std::filesystem;
using qavtest::fileContents;
using qavtest::TempFolder;

namespace {

// What one run of the batch program left behind: its exit status and everything it wrote to
// standard output and standard error.
struct Result {
    // Adding 128 to the signal follows the shell convention, so an interrupt (signal 2) reads as
    // 130, as the stop tests expect.
    int status = -1;  // exit status, or 128 + the signal that ended it
    std::string out, err;
};

// Forks and executes the batch program with these arguments, standard input taken from `input`,
// and standard output and error sent to the files "out" and "err" in `logs`. It returns at once,
// so a test can act on the running child, such as sending it a signal, before calling finish.
pid_t start(const std::vector<std::string>& args, const TempFolder& logs, const std::string& input = "/dev/null") {
    pid_t pid = ::fork();
    if (pid == 0) {
        // execv needs argv[0] followed by the arguments and a closing null pointer. The
        // const_casts only meet execv's non-const parameter type; the strings are not changed.
        std::vector<char*> argv{const_cast<char*>(QAV_BATCH_EXE)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // This redirection runs in the child after the fork, so the test's own streams stay as
        // they are. If a stream cannot be reopened, the child exits with 127, the same status as a
        // failed exec, rather than run with the wrong streams.
        if (!std::freopen(input.c_str(), "r", stdin) || !std::freopen(logs.file("out").c_str(), "w", stdout) ||
            !std::freopen(logs.file("err").c_str(), "w", stderr))
            ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // In the parent: the child's pid.
    return pid;
}

// Waits for the child before reading both log files, so the texts read are complete.
Result finish(pid_t pid, const TempFolder& logs) {
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    // A normal exit gives its own status; a kill gives 128 plus the signal, so SIGTERM (15)
    // becomes 143.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), fileContents(logs.file("out")),
            fileContents(logs.file("err"))};
}

// A whole run, start to finish, with a fresh log folder each time, so no earlier run's output
// mixes in.
Result run(const std::vector<std::string>& args, const std::string& input = "/dev/null") {
    TempFolder logs;
    return finish(start(args, logs, input), logs);
}

// Sets the file's modification time to now plus `fromNow`, a past time when negative. This orders
// inputs, outputs and presets for --skip-existing and ages temporary files.
void setModified(const std::string& path, std::chrono::seconds fromNow) {
    fs::last_write_time(path, fs::file_time_type::clock::now() + fromNow);
}

// What the window's commands make of the file, as the BMP file it would save.
std::string coreResult(const std::string& input, const std::function<void(qav::Picture&)>& command) {
    // The expected result is read with the same reader the window uses, changed by `command`, then
    // encoded as BMP. Batch outputs are compared with it byte for byte.
    qav::Picture picture = qav::readPictureFile(input)->picture;
    command(picture);
    std::vector<std::uint8_t> bytes = qav::writeBmp(picture);
    return {bytes.begin(), bytes.end()};
}

// The long-operation frame with the whole picture as region, as the window runs it outside the Box tool.
void inFrame(qav::Picture& picture, const std::function<void(qavtest::TestHost&, const qav::OperationRegion&)>& run) {
    qavtest::TestHost host;
    // The picture moves into the host and back out, so the command works on it in place without a
    // copy.
    host.picture = std::move(picture);
    run(host, qav::chooseRegion(qav::kToolSpuit, 0, 0, 0, 0, 100, host.picture));
    picture = std::move(host.picture);
}

// `a` is taken by value, so it can be appended to and returned without touching the caller's
// vector.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Small inputs: a colour JPEG of odd width, and the same photo as an 8-bit BMP; a preset whose rows
// catch colours of both, with row 16 ticked.
class BatchFiles : public ::testing::Test {
protected:
    // The 8-bit BMP is the photo after the core's own depth change. The preset is then built from
    // pixels of both inputs, so its rows really match colours in each.
    void SetUp() override {
        const qav::Picture photo = qavtest::photoLike(61, 37);
        qav::writeFileAtomically(jpeg, qavtest::encodeJpeg(photo, 90));
        qav::Picture eight = photo;
        qav::changeColourDepth(eight, qav::PixelFormat::Bit8);
        qav::saveBmpFile(eight, bmp);
        qav::ColorChangeTable table;
        // Sources are sampled from the decoded JPEG, not from `photo`, because JPEG is lossy: only
        // the decoded pixels are what the batch run sees.
        const qav::Picture decoded = qav::readPictureFile(jpeg)->picture;
        // Even rows sample the JPEG and odd rows the BMP. Row i reads pixel (4i, 2i), at most (52,
        // 26), which lies inside 61 x 37. A row divisible by 3 targets magenta and the others
        // green, and only row 5 is unticked.
        for (int row = 0; row < 14; ++row) {
            const qav::Picture& from = row % 2 ? eight : decoded;
            char text[16];
            // Six uppercase hex digits of the pixel's value, for example 0x1A2B3C as "1A2B3C".
            std::snprintf(text, sizeof text, "%06X", unsigned(from.read(row * 4, row * 2)));
            table.rows[std::size_t(row)] = {text, row % 3 ? "00FF00" : "FF00FF", row != 5};
        }
        // Row 14 is left empty and unticked. The OTHER row has no source, only a grey target, and
        // is ticked.
        table.rows[14] = {"", "", false};
        table.rows[qav::kOtherRow] = {"", "808080", true};
        qav::savePresetFile(preset, table);
    }
    // The folder holds every file of the test. `out` is only a path: the runs create it.
    TempFolder folder;
    std::string jpeg = folder.file("photo.jpg"), bmp = folder.file("eight.bmp"), preset = folder.file("t.QPS");
    std::string out = folder.file("out");
};

// One command line and the core steps that should give the same picture.
struct OperationCase {
    const char* name;
    std::vector<std::string> args;  // "PRESET" stands for the preset file
    std::function<void(qav::Picture&, const std::string& preset)> core;
};

TEST_F(BatchFiles, EveryOperationWritesWhatTheCoreCommandMakes) {
    // Runs a filter through the whole-picture frame. The preset path is ignored.
    auto filter = [](qav::Filter f) {
        return [f](qav::Picture& p, const std::string&) {
            inFrame(p, [f](auto& host, auto& region) { qav::runFilter(host, region, f); });
        };
    };
    auto depth = [](qav::PixelFormat format) {
        return [format](qav::Picture& p, const std::string&) { qav::changeColourDepth(p, format); };
    };
    // Loads the preset file at the time of the call, so the expectation uses the same file the
    // batch run reads.
    auto colourChangeWithin = [](int tolerance) {
        return [tolerance](qav::Picture& p, const std::string& presetPath) {
            const qav::ColorChangeTable table = qav::loadPresetFile(presetPath, {});
            inFrame(p, [&](auto& host, auto& region) { qav::runColorChange(host, region, table, tolerance); });
        };
    };
    // Tolerance 0 is the expectation for a preset given without --tolerance.
    auto colourChange = colourChangeWithin(0);
    const std::vector<OperationCase> cases = {
        {"preset", {"--preset", "PRESET"}, colourChange},
        {"preset with a tolerance given after it", {"--preset", "PRESET", "--tolerance", "12"}, colourChangeWithin(12)},
        {"grey", {"--grey"}, filter(qav::Filter::Gray1r1g1b)},
        {"grey-weighted", {"--grey-weighted"}, filter(qav::Filter::Gray30r59g11b)},
        {"invert", {"--invert"}, filter(qav::Filter::Invert)},
        {"depth 24", {"--depth", "24"}, depth(qav::PixelFormat::Bit24)},
        {"depth 16", {"--depth", "16"}, depth(qav::PixelFormat::Bit16)},
        {"depth 15", {"--depth=15"}, depth(qav::PixelFormat::Bit15)},
        {"depth 8", {"--depth", "8"}, depth(qav::PixelFormat::Bit8)},
        {"depth 4", {"--depth", "4"}, depth(qav::PixelFormat::Bit4)},
        {"depth 1", {"--depth", "1"}, depth(qav::PixelFormat::Bit1)},
        {"depth mono", {"--depth", "mono"}, depth(qav::PixelFormat::Device)},
        {"trim inside, corners in any order",
         {"--trim", "40,30,3,2"},
         [](qav::Picture& p, const std::string&) { p = qav::trimmedPicture(p, qav::trimGeometry(40, 30, 3, 2, 100)); }},
        {"trim beyond the picture",
         {"--trim", "-5,-4,70,50"},
         [](qav::Picture& p, const std::string&) {
             // The corners -5,-4 and 70,50 lie beyond the 61 x 37 picture. The core's own trimming
             // decides how that is clipped, and the batch output must agree.
             p = qav::trimmedPicture(p, qav::trimGeometry(-5, -4, 70, 50, 100));
         }},
        {"no operation", {}, [](qav::Picture&, const std::string&) {}},
        {"in the order given: depth, then colour change, then invert",
         {"--depth", "4", "--preset", "PRESET", "--invert"},
         [&](qav::Picture& p, const std::string& presetPath) {
             // The expectation applies the steps in command-line order, so a run that reordered
             // them would not match.
             depth(qav::PixelFormat::Bit4)(p, presetPath);
             colourChange(p, presetPath);
             filter(qav::Filter::Invert)(p, presetPath);
         }},
        {"in the order given: invert, then trim, then mono",
         {"--invert", "--trim", "1,1,30,20", "--depth", "mono"},
         [&](qav::Picture& p, const std::string& presetPath) {
             filter(qav::Filter::Invert)(p, presetPath);
             p = qav::trimmedPicture(p, qav::trimGeometry(1, 1, 30, 20, 100));
             depth(qav::PixelFormat::Device)(p, presetPath);
         }},
    };
    for (const OperationCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args;
        // "PRESET" becomes the fixture's preset path; every other argument passes through
        // unchanged.
        for (const std::string& a : c.args) args.push_back(a == "PRESET" ? preset : a);
        // Each case starts with no output folder, so a file left by an earlier case cannot pass as
        // this one's output.
        fs::remove_all(out);
        // With --quiet and every file succeeding, standard output must stay empty, as the next
        // check requires.
        const Result result = run(concat(args, {"--out", out, "--quiet", jpeg, bmp}));
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "");
        // With no --format the output is BMP under the input's stem: photo.jpg gives photo.bmp,
        // and eight.bmp keeps its name.
        for (const auto& [input, output] : {std::pair{jpeg, "photo.bmp"}, std::pair{bmp, "eight.bmp"}}) {
            const std::string expected = coreResult(input, [&](qav::Picture& p) { c.core(p, preset); });
            // Comparing with == inside EXPECT_TRUE makes a mismatch report only the output name,
            // not two binary files.
            EXPECT_TRUE(fileContents(out + "/" + output) == expected) << output;
        }
    }
}

TEST_F(BatchFiles, PngOutputHoldsWhatTheCoreCommandMakes) {
    // The file differs from a BMP, the picture read back from it does not: 24-bit as RGB, 8-bit as palette.
    const Result result = run({"--depth", "8", "--format", "png", "--out", out, "--quiet", jpeg, bmp});
    ASSERT_EQ(result.status, 0) << result.err;
    for (const auto& [input, output] : {std::pair{jpeg, "photo.png"}, std::pair{bmp, "eight.png"}}) {
        SCOPED_TRACE(output);
        const auto written = qav::readPictureFile(out + "/" + output);
        ASSERT_TRUE(written.has_value());
        // rfind(x, 0) == 0 tests that the status text starts with "PNG".
        EXPECT_EQ(written->statusText.rfind("PNG", 0), 0u);
        // The read-back picture is encoded as BMP, so the comparison is between pictures and not
        // between PNG bytes.
        const std::vector<std::uint8_t> asBmp = qav::writeBmp(written->picture);
        const std::string expected =
            coreResult(input, [](qav::Picture& p) { qav::changeColourDepth(p, qav::PixelFormat::Bit8); });
        EXPECT_TRUE(std::string(asBmp.begin(), asBmp.end()) == expected);
    }
}

TEST_F(BatchFiles, JpegAndTiffOutputs) {
    // No operation is given, so each TIFF must hold the input picture unchanged, as sameAs checks
    // against a fresh read.
    const Result result = run({"--format", "tiff", "--out", out, "--quiet", jpeg, bmp});
    ASSERT_EQ(result.status, 0) << result.err;
    for (const auto& [input, output] : {std::pair{jpeg, "photo.tif"}, std::pair{bmp, "eight.tif"}}) {
        SCOPED_TRACE(output);
        const auto written = qav::readPictureFile(out + "/" + output);
        ASSERT_TRUE(written.has_value());
        EXPECT_EQ(written->statusText.rfind("TIFF", 0), 0u);
        EXPECT_TRUE(written->picture.sameAs(qav::readPictureFile(input)->picture));
    }
    // JPEG at quality 90 unless told; a lower quality makes a smaller file.
    ASSERT_EQ(run({"--format", "jpeg", "--out", out, "--quiet", jpeg}).status, 0);
    const std::string q90 = fileContents(out + "/photo.jpg");
    ASSERT_EQ(run({"--format=jpeg", "--quality", "30", "--out", out, "--quiet", jpeg}).status, 0);
    const std::string q30 = fileContents(out + "/photo.jpg");
    EXPECT_LT(q30.size(), q90.size());
    std::vector<std::uint8_t> expected;
    // The core writer's pieces are gathered into one buffer; the default batch JPEG must equal
    // them byte for byte.
    qav::writeJpeg(qav::readPictureFile(jpeg)->picture, [&](std::span<const std::uint8_t> piece) {
        expected.insert(expected.end(), piece.begin(), piece.end());
    });
    EXPECT_TRUE(q90 == std::string(expected.begin(), expected.end()));
}

// A TIFF file of 24-bit pages of these widths, 2 rows each, at 300 pixels per inch.
void writeTiffPages(const std::string& path, const std::vector<std::uint32_t>& widths) {
    std::vector<qavtest::TiffPageShape> pages;
    // Every page is 2 rows tall at 300 per inch; only the widths differ, so an output's width
    // tells which page it came from.
    for (std::uint32_t width : widths) pages.push_back({.width = width, .height = 2, .resolution = 300});
    qavtest::writeTiffPages(path, pages);
}

int widthOf(const std::string& path) {
    const auto opened = qav::readPictureFile(path);
    // -1 when the read yields nothing, so a missing output fails the width check instead of
    // stopping the test.
    return opened ? opened->picture.width() : -1;
}

TEST_F(BatchFiles, PagesOfAFileOfSeveral) {
    const std::string scan = folder.file("scan.tif");
    // Widths 3, 4 and 5: page N has width N + 2.
    writeTiffPages(scan, {3, 4, 5});
    // Without a choice: the first page, and one note saying what was left out.
    Result result = run({"--out", out, "--quiet", scan, jpeg});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(widthOf(out + "/scan.bmp"), 3);
    EXPECT_EQ(result.err, scan +
                              ": only page 1 was converted; 2 pages were left out (--page N or --all-pages "
                              "takes them)\n");
    // The resolution goes along: 300 per inch is 11811 per metre in a BMP file.
    const std::string bmpBytes = fileContents(out + "/scan.bmp");
    ASSERT_GE(bmpBytes.size(), 46u);
    // In a BMP, bytes 38 to 41 hold the horizontal resolution in pixels per metre, little-endian,
    // after the 14-byte file header and 24 bytes of the info header. 300 / 0.0254 = 11811.02, and
    // 11811 fits in the two low bytes read here. The size check above covers the vertical field,
    // bytes 42 to 45.
    EXPECT_EQ(std::uint8_t(bmpBytes[38]) | std::uint8_t(bmpBytes[39]) << 8, 11811);

    fs::remove_all(out);
    // With a page chosen, nothing is left out, so standard error stays empty.
    result = run({"--page", "2", "--out", out, "--quiet", scan});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(widthOf(out + "/scan.bmp"), 4);

    // A page the file lacks fails that file only.
    fs::remove_all(out);
    // The JPEG has one page, so only that file fails and the run exits with 1, while the TIFF's
    // page 2 is still written.
    result = run({"--page", "2", "--out", out, "--quiet", scan, jpeg});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, jpeg + ": photo.jpg has no page 2: it has 1 page.\n");
    EXPECT_TRUE(fs::exists(out + "/scan.bmp"));

    fs::remove_all(out);
    result = run({"--all-pages", "--format", "png", "--out", out, "--quiet", scan, jpeg});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // --all-pages adds -pN to every name, even for a one-page file, so photo.jpg gives
    // photo-p1.png.
    for (int page = 1; page <= 3; ++page) EXPECT_EQ(widthOf(out + "/scan-p" + std::to_string(page) + ".png"), page + 2);
    EXPECT_EQ(widthOf(out + "/photo-p1.png"), 61);
    // Exactly four files: three pages and one photo.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 4);
}

struct UsageCase {
    const char* name;
    // The substitution below also knows IN2, NOTHING and "OUT/..".
    std::vector<std::string> args;  // OUT, IN, PRESET stand for the test's paths
    const char* message;
};

TEST_F(BatchFiles, AUsageErrorExitsWithTwoBeforeAnyWork) {
    const std::vector<UsageCase> cases = {
        {"unknown option", {"--frob", "--out", "OUT", "IN"}, "unknown option --frob"},
        {"no destination", {"--grey", "IN"}, "--out FOLDER or --in-place"},
        {"two destinations", {"--out", "OUT", "--in-place", "IN"}, "exclude each other"},
        {"missing preset", {"--preset", "none.QPS", "--out", "OUT", "IN"}, "none.QPS: Cannot open none.QPS"},
        {"a folder as preset", {"--preset", "OUT/..", "--out", "OUT", "IN"}, "is not a regular file"},
        {"depth", {"--depth", "7", "--out", "OUT", "IN"}, "--depth: '7'"},
        {"tolerance", {"--tolerance", "256", "--out", "OUT", "IN"}, "--tolerance: give 0 to 255"},
        {"trim of three numbers", {"--trim", "1,2,3", "--out", "OUT", "IN"}, "is not X1,Y1,X2,Y2"},
        {"trim of words", {"--trim", "1,2,3,x", "--out", "OUT", "IN"}, "'x' is not a whole number"},
        {"jobs", {"--jobs", "0", "--out", "OUT", "IN"}, "--jobs"},
        {"format", {"--format", "gif", "--out", "OUT", "IN"}, "'gif' is not one of bmp, png, jpeg, tiff"},
        {"quality out of range", {"--format", "jpeg", "--quality", "101", "--out", "OUT", "IN"}, "give 1 to 100"},
        {"quality without JPEG", {"--quality", "50", "--out", "OUT", "IN"}, "only --format jpeg has a quality"},
        {"page 0", {"--page", "0", "--out", "OUT", "IN"}, "pages are counted from 1"},
        {"page and all pages", {"--page", "2", "--all-pages", "--out", "OUT", "IN"}, "exclude each other"},
        {"value missing", {"--out", "OUT", "IN", "--depth"}, "--depth needs a value"},
        {"value on a flag", {"--grey=1", "--out", "OUT", "IN"}, "--grey takes no value"},
        {"no input", {"--out", "OUT"}, "no FILE or FOLDER"},
        {"missing list", {"--files-from", "none.txt", "--out", "OUT"}, "--files-from none.txt: No such file"},
        {"--null alone", {"--null", "--out", "OUT", "IN"}, "--null goes with --files-from"},
        {"a preset that changes nothing",
         {"--preset", "NOTHING", "--grey", "--out", "OUT", "IN"},
         "nothing.QPS changes nothing: no ticked row has a colour"},
        {"dry run of a collision", {"--dry-run", "--out", "OUT", "IN", "IN2"}, "would both be written to"},
    };
    // Ticked rows whose texts the colour change cannot use (no digits, a source beyond 24 bits), an
    // unticked row that could, and a ticked OTHER without a target.
    qav::ColorChangeTable nothing;
    // Every row starts ticked with a green target but an empty source, so none of them matches
    // anything.
    for (auto& row : nothing.rows) row = {"", "00FF00", true};
    // Seven hex digits: a value above 0xFFFFFF, beyond 24 bits.
    nothing.rows[1] = {"1000000", "00FF00", true};
    // The target "green" is not hex digits.
    nothing.rows[2] = {"FF", "green", true};
    // A usable row, but unticked.
    nothing.rows[3] = {"FF", "00FF00", false};
    nothing.rows[qav::kOtherRow] = {"", "x", true};
    const std::string nothingPreset = folder.file("nothing.QPS");
    qav::savePresetFile(nothingPreset, nothing);
    // A second photo.jpg in another folder, so IN and IN2 both map to OUT/photo.bmp for the
    // dry-run collision.
    fs::create_directories(folder.file("two"));
    fs::copy_file(jpeg, folder.file("two/photo.jpg"));
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args;
        for (const std::string& a : c.args)
            args.push_back(a == "OUT"       ? out
                           : a == "IN"      ? jpeg
                           : a == "IN2"     ? folder.file("two/photo.jpg")
                           : a == "NOTHING" ? nothingPreset
                           : a == "OUT/.."  ? folder.path().string()
                                            : a);
        const Result result = run(args);
        // Each usage error gives status 2, its own message and the help hint, and OUT is never
        // created: the checks come before any work.
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("Try 'qavprint-batch --help'."), std::string::npos);
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(BatchFiles, HelpAndVersion) {
    Result help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    // The help text goes to standard output with status 0; only the preset option's wording is
    // checked.
    EXPECT_NE(help.out.find("--preset TABLE.QPS"), std::string::npos);
    Result version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("qavprint-batch ", 0), 0u) << version.out;
}

// The reason the window gives for a file it cannot open.
std::string readError(const std::string& path) {
    try {
        // If the read throws nothing, "(read)" is returned, and the expected text then fails to
        // match.
        qav::readPictureFile(path);
    } catch (const std::exception& e) {
        return qav::commandErrorText(&e);
    }
    return "(read)";
}

TEST_F(BatchFiles, EachFailedFileIsOneLineAndTheOthersAreWritten) {
    const std::string damaged = folder.file("damaged.jpg"), missing = folder.file("missing.bmp"),
                      text = folder.file("notes.txt"), blocked = folder.file("blocked.bmp");
    qavtest::writeFile(damaged, "\xFF\xD8\xFF\xE0 not really");
    qavtest::writeFile(text, "hello");
    qav::saveBmpFile(qavtest::photoLike(5, 5), blocked);
    // A folder named blocked.bmp in the output: its input reads fine, but writing its result there
    // fails.
    fs::create_directories(out + "/blocked.bmp");  // a folder where its result should go
    // One job, so that the lines come in the order of the files.
    const Result result = run({"--invert", "--jobs", "1", "--out", out, damaged, jpeg, missing, text, blocked});
    EXPECT_EQ(result.status, 1);
    // One "path: reason" line per failed file, in the input order that one job keeps. The damaged
    // and missing reasons come from the core reader; the text file's reason and the write reason
    // are fixed texts.
    const std::string expected = damaged + ": " + readError(damaged) + "\n" + missing + ": " + readError(missing) +
                                 "\n" + text + ": Not a picture file the program opens (JPEG, BMP, PNG or TIFF).\n" +
                                 blocked + ": Cannot write " + out + "/blocked.bmp: it is not a regular file.\n";
    EXPECT_EQ(result.err, expected);
    // The summary on standard output counts photo.bmp as written and the other four inputs as
    // failed.
    EXPECT_EQ(result.out.rfind("1 files written, 4 failed, in ", 0), 0u) << result.out;
    EXPECT_TRUE(fs::is_regular_file(out + "/photo.bmp"));

    // A box wholly outside of nothing: the window's own text for an empty picture.
    const Result empty = run({"--trim", "5,5,5,9", "--out", out, "--quiet", jpeg});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, jpeg + ": " + qav::kNoPictureToSave + "\n");
    EXPECT_EQ(empty.out, "");
}

// A picture that could be read only in part (the window shows it with a warning) is not used: no
// output, and its reason on one line.
TEST_F(BatchFiles, ADamagedPictureGivesNoOutput) {
    const std::string cut = folder.file("cut.jpg");
    const std::vector<std::uint8_t> whole = qavtest::encodeJpeg(qavtest::photoLike(64, 64), 90);
    // Only the first two thirds of a 64 x 64 JPEG are kept, so decoding runs out of data partway
    // through.
    qav::writeFileAtomically(cut, std::span(whole).first(whole.size() * 2 / 3));
    const Result result = run({"--out", out, "--quiet", cut, jpeg});
    EXPECT_EQ(result.status, 1);
    // libjpeg's own warning text, after the file name, is the whole reason.
    EXPECT_EQ(result.err, cut + ": cut.jpg is damaged: Corrupt JPEG data: premature end of data segment.\n");
    EXPECT_FALSE(fs::exists(out + "/cut.bmp"));
    EXPECT_TRUE(fs::is_regular_file(out + "/photo.bmp"));
}

TEST_F(BatchFiles, NameCollisionsAreRefusedBeforeAnythingIsWritten) {
    const std::string a = folder.file("a"), b = folder.file("b");
    fs::create_directories(a + "/sub");
    fs::create_directories(b);
    // a/x.jpg, b/x.jpg and a/sub/x.jpg are copies of the photo, and a/x.bmp is the 8-bit BMP.
    for (const std::string& copy : {a + "/x.jpg", b + "/x.jpg", a + "/sub/x.jpg"}) fs::copy_file(jpeg, copy);
    fs::copy_file(bmp, a + "/x.bmp");
    // Outputs that would lead into an input: another name of it, and a link to it.
    const std::string hardLinked = folder.file("hard"), symLinked = folder.file("sym");
    fs::create_directories(hardLinked);
    fs::create_directories(symLinked);
    // The hard link and the symbolic link make hard/x.bmp and sym/x.bmp the input file a/x.bmp
    // under other names, so writing there would overwrite it.
    fs::create_hard_link(a + "/x.bmp", hardLinked + "/x.bmp");
    fs::create_symlink(a + "/x.bmp", symLinked + "/x.bmp");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* message;
    };
    // Folder a alone already collides: x.jpg and x.bmp both give x.bmp, and a/sub is not read
    // without -r. In place, a/x.jpg writes a/x.bmp beside it, which is also an input.
    const std::vector<Case> cases = {
        {"one name in two folders", {"--out", out, a + "/x.jpg", b + "/x.jpg"}, "would both be written to"},
        {"two folders", {"--out", out, a, b}, "would both be written to"},
        {"a JPEG and a BMP of one name", {"--out", out, a}, "would both be written to"},
        {"an output over an input by a hard link",
         {"--out", hardLinked, a + "/x.bmp"},
         "is an input and would be replaced"},
        {"an output over an input by a symbolic link",
         {"--out", symLinked, a + "/x.bmp"},
         "is an input and would be replaced"},
        {"in place, a JPEG and a BMP of one name", {"--in-place", a + "/x.jpg", a + "/x.bmp"}, "would both be written"},
    };
    // Read before the runs, so each case can check that its refused run left the input untouched.
    const std::string before = fileContents(a + "/x.bmp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = run(c.args);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(out));
        EXPECT_EQ(fileContents(a + "/x.bmp"), before);
    }
}

TEST_F(BatchFiles, FoldersGiveTheirPicturesAndSubFoldersOnlyWithR) {
    const std::string in = folder.file("in");
    fs::create_directories(in + "/sub/deeper");
    fs::copy_file(jpeg, in + "/top.JPG");
    fs::copy_file(bmp, in + "/sub/mid.bmp");
    fs::copy_file(jpeg, in + "/sub/deeper/low.jpeg");
    qavtest::writeFile(in + "/readme.txt", "not a picture");
    // A link from deep inside back up to `in`; were it followed, the recursive run would find the
    // files again and again.
    fs::create_directory_symlink(in, in + "/sub/loop");  // a link back up is not followed

    Result flat = run({"--quiet", "--out", out, in});
    EXPECT_EQ(flat.status, 0) << flat.err;
    EXPECT_TRUE(fs::exists(out + "/top.bmp"));
    // Without -r only top.JPG is converted: readme.txt is not a picture and sub is not entered.
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(out), {}), 1);

    fs::remove_all(out);
    Result deep = run({"-r", "--quiet", "--out", out, in});
    EXPECT_EQ(deep.status, 0) << deep.err;
    for (const char* name : {"/top.bmp", "/sub/mid.bmp", "/sub/deeper/low.bmp"})
        EXPECT_TRUE(fs::is_regular_file(out + name)) << name;
    // The output mirrors the folder tree: sub and sub/deeper, plus three files.
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(out), {}), 5);  // three files, two folders

    // The output folder inside the input folder: what it holds is never an input, so the run can be
    // repeated.
    for (int time = 0; time < 2; ++time) {
        // The output folder lies inside the input tree. The second run must again count exactly 3,
        // so the first run's outputs were not taken as inputs.
        Result inside = run({"-r", "--out", in + "/sub/out", in});
        EXPECT_EQ(inside.status, 0) << inside.err;
        EXPECT_EQ(inside.out.rfind("3 files written, 0 failed, in ", 0), 0u) << inside.out;
    }
    // Nor is anything under it, named directly.
    fs::create_directories(in + "/sub/out/deeper/more");
    fs::copy_file(jpeg, in + "/sub/out/deeper/more/x.jpg");
    // A folder and a file under the output folder are named directly; the dry run lists neither
    // and still exits with 0.
    Result named =
        run({"--dry-run", "--out", in + "/sub/out", in + "/sub/out/deeper", in + "/sub/out/deeper/more/x.jpg"});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.out, "");
}

TEST_F(BatchFiles, FoldersGiveAllFourKindsWhateverTheCaseOfTheirExtension) {
    const std::string in = folder.file("in");
    fs::create_directories(in);
    for (const char* name : {"a.Jpg", "b.JPEG", "c.Bmp", "d.PNG", "e.png", "f.Tif", "g.TIFF", "h.txt", "i.jpg2", "j"})
        qavtest::writeFile(in + "/" + name, "only names count here");
    Result dry = run({"--dry-run", "--out", out, in});
    EXPECT_EQ(dry.status, 0) << dry.err;
    std::string expected;
    for (const char* name : {"a.Jpg", "b.JPEG", "c.Bmp", "d.PNG", "e.png", "f.Tif", "g.TIFF"})
        expected += in + "/" + name + " -> " + out + "/" + fs::path(name).stem().string() + ".bmp\n";
    EXPECT_EQ(dry.out, expected);
}

TEST_F(BatchFiles, InPlaceReplacesABmpInputAndWritesBesideAJpeg) {
    const std::string expected =
        coreResult(bmp, [](qav::Picture& p) { qav::changeColourDepth(p, qav::PixelFormat::Bit4); });
    // In place, the BMP input is replaced by its result, and the JPEG gets photo.bmp beside it
    // while staying as it was.
    const Result result = run({"--depth", "4", "--in-place", "--quiet", bmp, jpeg});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fileContents(bmp) == expected);
    EXPECT_TRUE(fs::is_regular_file(folder.file("photo.bmp")));
    EXPECT_TRUE(fs::is_regular_file(jpeg));
}

TEST_F(BatchFiles, TheProgressLineShowsOnATerminalOnly) {
    const Result piped = run({"--out", out, jpeg, bmp});
    EXPECT_EQ(piped.status, 0);
    // Written to a file, not a terminal, the output has no carriage returns: just the summary.
    EXPECT_EQ(piped.out.find('\r'), std::string::npos);
    EXPECT_EQ(piped.out.rfind("2 files written, 0 failed, in ", 0), 0u) << piped.out;

    // On a terminal (a pseudo-terminal here) the line is redrawn in place and cleared at the end.
    // Many copies of one picture, so that the run lasts a few redraws.
    const std::string many = folder.file("many");
    fs::create_directories(many);
    // Forty copies of a 1200 x 900 JPEG, each reduced to one bit with one job, so the run lasts
    // long enough for several redraws.
    const qav::Picture photo = qavtest::photoLike(1200, 900);
    const std::vector<std::uint8_t> bytes = qavtest::encodeJpeg(photo, 90);
    for (int i = 0; i < 40; ++i) qav::writeFileAtomically(many + "/p" + std::to_string(i) + ".jpg", bytes);
    int master = -1;
    // forkpty gives the child a pseudo-terminal as its standard streams; the parent reads all the
    // child writes through `master`.
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        ::execl(QAV_BATCH_EXE, QAV_BATCH_EXE, "--depth", "1", "--out", out.c_str(), "--jobs", "1", many.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::string screen;
    char buffer[4096];
    // Reads until read returns 0 or fails. On Linux, reading the master fails once the child's
    // side is closed, which ends the loop.
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) screen.append(buffer, std::size_t(n));
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    ::close(master);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << screen;
    EXPECT_NE(screen.find(" files, "), std::string::npos) << screen;
    EXPECT_NE(screen.find(" pictures/s"), std::string::npos) << screen;
    // A carriage return followed by the ANSI erase-to-end-of-line code clears the progress line.
    EXPECT_NE(screen.find("\r\033[K"), std::string::npos) << screen;

    // --quiet leaves out even the summary.
    const Result quiet = run({"--quiet", "--out", out, jpeg});
    EXPECT_EQ(quiet.out, "");
}

TEST_F(BatchFiles, OneFileNamedTwiceIsOneInput) {
    // Inverted twice, the file would be as it was.
    const std::string link = folder.file("link.bmp");
    // A hard link: the same file under a second name.
    fs::create_hard_link(bmp, link);
    const std::string expected = coreResult(
        bmp, [](qav::Picture& p) { inFrame(p, [](auto& h, auto& r) { qav::runFilter(h, r, qav::Filter::Invert); }); });
    // The bmp path, the same path through "/./" and the hard link all name one file, so it is
    // converted once; twice would undo the inversion.
    const Result inPlace = run({"--invert", "--in-place", bmp, folder.path().string() + "/./eight.bmp", link});
    EXPECT_EQ(inPlace.status, 0) << inPlace.err;
    EXPECT_EQ(inPlace.out.rfind("1 files written, 0 failed, in ", 0), 0u) << inPlace.out;
    EXPECT_TRUE(fileContents(bmp) == expected);
    // Both names still lead to one file after the run.
    EXPECT_TRUE(fs::equivalent(bmp, link));

    // With --out, the first name gives the output.
    const std::string symlink = folder.file("other.jpg");
    // A symbolic link to the JPEG under another name; only the first name, photo, gives an output.
    fs::create_symlink(jpeg, symlink);
    const Result toFolder = run({"--out", out, "--quiet", jpeg, symlink});
    EXPECT_EQ(toFolder.status, 0) << toFolder.err;
    EXPECT_TRUE(fs::exists(out + "/photo.bmp"));
    EXPECT_FALSE(fs::exists(out + "/other.bmp"));
}

TEST_F(BatchFiles, ARunRemovesTheTemporaryFilesAKilledRunLeftInItsFolders) {
    fs::create_directories(out);
    // Three leftover temporary files: two in the output folder and one beside the input.
    const std::string stale = out + "/.qavprint-Ab12Cd", fresh = out + "/.qavprint-Ef34Gh",
                      besideInput = folder.file(".qavprint-Xy56Zw");
    for (const std::string& file : {stale, fresh, besideInput}) qavtest::writeFile(file, "half a picture");
    // Two minutes old: the stale file and the one beside the input. `fresh` keeps the current
    // time.
    setModified(stale, -std::chrono::minutes(2));
    setModified(besideInput, -std::chrono::minutes(2));
    // A run with --out clears only the old file in its output folder. The one beside the input is
    // in a folder it does not write into.
    ASSERT_EQ(run({"--out", out, "--quiet", jpeg}).status, 0);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(fresh));  // perhaps a run going on now
    EXPECT_TRUE(fs::exists(besideInput));
    // In place, the run writes into the input's folder, so the old file there goes too.
    ASSERT_EQ(run({"--in-place", "--quiet", jpeg}).status, 0);
    EXPECT_FALSE(fs::exists(besideInput));
}

TEST_F(BatchFiles, SkipExistingLeavesOutWhatIsUpToDate) {
    // The inputs and the preset are an hour old, so outputs written now are newer than all of
    // them.
    for (const std::string& file : {jpeg, bmp, preset}) setModified(file, -std::chrono::hours(1));
    const std::vector<std::string> args = {"--skip-existing", "--preset", preset, "--out", out, jpeg, bmp};
    struct Step {
        const char* name;
        std::function<void()> before;
        const char* summary;
    };
    const std::vector<Step> steps = {
        {"first run", [] {}, "2 files written, 0 failed, 0 skipped, in "},
        {"again", [] {}, "0 files written, 0 failed, 2 skipped, in "},
        {"an output older than its input", [&] { setModified(out + "/eight.bmp", -std::chrono::hours(2)); },
         "1 files written, 0 failed, 1 skipped, in "},
        {"the preset changed since", [&] { setModified(preset, std::chrono::minutes(1)); },
         "2 files written, 0 failed, 0 skipped, in "},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.before();
        const Result result = run(args);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out.rfind(step.summary, 0), 0u) << result.out;
    }
    // After all the steps, photo.bmp holds the core's colour change with the preset, with no
    // --tolerance given.
    EXPECT_TRUE(fileContents(out + "/photo.bmp") == coreResult(jpeg, [&](qav::Picture& p) {
                    inFrame(p, [&](auto& h, auto& r) { qav::runColorChange(h, r, qav::loadPresetFile(preset, {})); });
                }));
}

TEST_F(BatchFiles, DryRunSaysWhatWouldBeWrittenAndWritesNothing) {
    const Result dry = run({"--dry-run", "--grey", "--out", out, jpeg, bmp});
    EXPECT_EQ(dry.status, 0) << dry.err;
    // One "input -> output" line per file, in the order given.
    EXPECT_EQ(dry.out, jpeg + " -> " + out + "/photo.bmp\n" + bmp + " -> " + out + "/eight.bmp\n");
    EXPECT_FALSE(fs::exists(out));

    ASSERT_EQ(run({"--grey", "--out", out, "--quiet", jpeg}).status, 0);
    // photo.bmp was just written from the older JPEG, so it is up to date and reported as skipped;
    // eight.bmp is only listed.
    const Result skipped = run({"--dry-run", "--skip-existing", "--grey", "--out", out, jpeg, bmp});
    EXPECT_EQ(skipped.out, jpeg + ": skipped\n" + bmp + " -> " + out + "/eight.bmp\n");
    EXPECT_FALSE(fs::exists(out + "/eight.bmp"));

    // Refused as the run would be, when its folder cannot be made.
    const Result blocked = run({"--dry-run", "--out", jpeg + "/out", bmp});
    EXPECT_EQ(blocked.status, 2);
    EXPECT_NE(blocked.err.find("Cannot make the folder " + jpeg + "/out: Not a directory"), std::string::npos)
        << blocked.err;
}

TEST_F(BatchFiles, FilesFromAListOneALineOrNulSeparatedOnStandardInput) {
    const std::string list = folder.file("list.txt");
    // The blank line between the two names is ignored.
    qavtest::writeFile(list, jpeg + "\n\n" + bmp + "\n");
    const Result lines = run({"--dry-run", "--out", out, "--files-from", list});
    EXPECT_EQ(lines.status, 0) << lines.err;
    EXPECT_EQ(lines.out, jpeg + " -> " + out + "/photo.bmp\n" + bmp + " -> " + out + "/eight.bmp\n");

    // A name with a new line in it, as find -print0 gives it, after one on the command line.
    const std::string odd = folder.file("odd\nname.jpg");
    fs::copy_file(jpeg, odd);
    // NUL-separated names, as find -print0 gives them, so a name with a newline stays whole.
    qavtest::writeFile(list, odd + std::string(1, '\0') + bmp + std::string(1, '\0'));
    // "-" reads the list from standard input, here the list file; the JPEG named on the command
    // line is converted too.
    const Result nul = run({"--out", out, "--quiet", "--files-from", "-", "--null", jpeg}, list);
    EXPECT_EQ(nul.status, 0) << nul.err;
    for (const char* name : {"/photo.bmp", "/odd\nname.bmp", "/eight.bmp"})
        EXPECT_TRUE(fs::is_regular_file(out + name)) << name;
}

// A stop while a large PNG is being compressed abandons that file: nothing of it stays.
TEST(BatchStopWhileWriting, AbandonsThePngUnderWay) {
    TempFolder folder, logs;
    const std::string in = folder.file("big.bmp"), out = folder.file("out");
    qav::saveBmpFile(qavtest::photo24M(), in);
    const pid_t pid = start({"--format", "png", "--out", out, in}, logs);
    // True once a ".qavprint-" temporary file appears in `out`. The error_code form returns false
    // while `out` does not exist yet, instead of throwing.
    auto writing = [&] {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(out, error))
            if (entry.path().filename().string().starts_with(".qavprint-")) return true;
        return false;
    };
    // After 60 seconds the signal is sent anyway, so a run that never starts writing cannot hang
    // the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!writing() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::kill(pid, SIGINT);
    const Result result = finish(pid, logs);
    // 130 is 128 plus SIGINT (2).
    EXPECT_EQ(result.status, 130) << result.err;
    EXPECT_EQ(result.err, "Stopped: 0 of 1 files done (0 written, 0 failed).\n");
    // The temporary file is gone and nothing was written, so `out` is left empty.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), {}), 0);
}

// The parameter is the signal sent to the run.
class BatchStop : public ::testing::TestWithParam<int> {};

// Stopped midway, the run says how many files were done, and every output is whole or absent.
TEST_P(BatchStop, LeavesEveryOutputCompleteOrAbsent) {
    TempFolder folder, logs;
    const std::string in = folder.file("in"), out = folder.file("out");
    fs::create_directories(in);
    // Eighty copies of a 1600 x 1200 JPEG, so the run is still going when the first output
    // appears.
    const qav::Picture photo = qavtest::photoLike(1600, 1200);
    const std::vector<std::uint8_t> jpeg = qavtest::encodeJpeg(photo, 90);
    constexpr int kFiles = 80;
    for (int i = 0; i < kFiles; ++i) qav::writeFileAtomically(in + "/p" + std::to_string(i) + ".jpg", jpeg);
    // Every input is the same photo, so each output must equal this one.
    const std::string expected =
        coreResult(in + "/p0.jpg", [](qav::Picture& p) { qav::changeColourDepth(p, qav::PixelFormat::Bit8); });

    // Two jobs, so the stop finds work under way in more than one file at once.
    const pid_t pid = start({"--depth", "8", "--jobs", "2", "--out", out, in}, logs);
    // True once a finished .bmp output appears.
    auto firstOutput = [&] {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(out, error))
            if (entry.path().extension() == ".bmp") return true;
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!firstOutput() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ::kill(pid, GetParam());
    const Result result = finish(pid, logs);

    // 128 plus the signal: 130 for SIGINT, 143 for SIGTERM.
    EXPECT_EQ(result.status, 128 + GetParam()) << result.err;
    int written = 0;
    for (const auto& entry : fs::directory_iterator(out)) {
        // No temporary file stays behind, and what is there is whole.
        ASSERT_EQ(entry.path().extension(), ".bmp") << entry.path();
        EXPECT_TRUE(fileContents(entry.path()) == expected) << entry.path();
        ++written;
    }
    // At least the output waited for is there, and fewer than all 80: the run really was stopped
    // midway.
    EXPECT_GE(written, 1);
    EXPECT_LT(written, kFiles);
    // The numbers in the stop message must equal the whole outputs found in the folder.
    EXPECT_EQ(result.err, "Stopped: " + std::to_string(written) + " of " + std::to_string(kFiles) + " files done (" +
                              std::to_string(written) + " written, 0 failed).\n");
}

// The two instances are named CtrlC and Sigterm after their signals.
INSTANTIATE_TEST_SUITE_P(Signals, BatchStop, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& signal) { return signal.param == SIGINT ? "CtrlC" : "Sigterm"; });

}  // namespace
