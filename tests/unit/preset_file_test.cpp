#include "colorchange/preset_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using qav::ColorChangeTable;

// Six upper-case hex digits; 16 bytes is room for any int's eight digits and the terminator.
std::string editText(int editNumber) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%06X", editNumber);
    return buffer;
}

// Each edit holds its own number as six hex digits ("000001" for Edit1 ... "000020" for Edit32),
// so a file shows where each one went. All rows disabled.
ColorChangeTable numberedTable() {
    ColorChangeTable table;
    for (int k = 0; k < 15; ++k) table.rows[std::size_t(k)] = {editText(2 * k + 1), editText(2 * k + 2), false};
    table.title = "title";
    table.rows[15] = {"", editText(32), false};
    return table;
}

// A table that differs from the ones above in every field that a file holds.
ColorChangeTable otherTable() {
    ColorChangeTable table;
    for (auto& row : table.rows) row = {"x", "x", true};
    table.rows[15].source = "";  // row 16 has no source; nothing reads or stores it
    table.title = "x";
    return table;
}

// Joins the texts as lines, each ended by end, CRLF unless given.
std::string lines(const std::vector<std::string>& texts, const char* end = "\r\n") {
    std::string out;
    for (const std::string& t : texts) out += t + end;
    return out;
}

// The 48 lines of numberedTable() with the given flag lines.
std::vector<std::string> numberedLines(const std::vector<std::string>& flags) {
    std::vector<std::string> out;
    for (int edit = 1; edit <= 30; ++edit) out.push_back(editText(edit));
    out.push_back("title");
    out.push_back(editText(32));
    out.insert(out.end(), flags.begin(), flags.end());
    return out;
}

// 30 edit lines of 8 bytes, the 7-byte title line, the 8-byte row 16 line and 16 flag lines of 3
// bytes make 303 bytes.
TEST(PresetFile, BytesOfATableWithRowsOneAndSixteenEnabled) {
    ColorChangeTable table = numberedTable();
    table.rows[0].enabled = table.rows[15].enabled = true;
    std::vector<std::string> flags(16, "0");
    flags[0] = flags[15] = "1";

    std::string bytes = qav::presetFileBytes(table);
    EXPECT_EQ(bytes.size(), 303u);
    EXPECT_EQ(bytes, lines(numberedLines(flags)));
    EXPECT_EQ(qav::parsePresetBytes(bytes, otherTable()), table);
}

TEST(PresetFile, OddTextsRoundTripExactly) {
    ColorChangeTable table = numberedTable();
    table.title = "";
    table.rows[0] = {"00ff00", " ff ", true};
    table.rows[1] = {"", "not a colour", false};
    table.rows[2] = {"#123456", "-1", true};
    table.rows[3] = {"a\rb", "ends in CR\r", true};  // a CR is text unless an LF follows it
    table.rows[4] = {std::string("nul\0byte", 8), "\t", false};
    table.rows[5] = {"\x95\x5C\x8E\xA6", "\x83\x5C\x83\x74\x83\x67", true};  // CP932, 0x5C as a second byte
    table.rows[6] = {std::string(300, 'A'), std::string(255, 'B'), true};
    table.rows[15] = {"", std::string(254, 'C'), true};
    EXPECT_EQ(qav::parsePresetBytes(qav::presetFileBytes(table), otherTable()), table);

    ColorChangeTable longTitle = numberedTable();
    longTitle.title = std::string(300, 'T');  // a title of 255 bytes or more once shifted the later fields
    EXPECT_EQ(qav::parsePresetBytes(qav::presetFileBytes(longTitle), otherTable()), longTitle);
}

// A line feed inside a text would split its line, so writing the table throws.
TEST(PresetFile, TextWithLineFeedIsRefused) {
    ColorChangeTable table = numberedTable();
    table.rows[3].target = "two\nlines";
    EXPECT_THROW(qav::presetFileBytes(table), qav::Error);
}

TEST(PresetFile, ShortFilesChangeOnlyTheFieldsTheyHave) {
    const ColorChangeTable before = otherTable();
    std::vector<std::string> all = numberedLines(std::vector<std::string>(16, "0"));
    struct Case {
        int lineCount;
        bool lastLineEnded;
    };
    // Line counts that stop in the edits, right after the title, in the flags and at the full 48,
    // with and without a line ending after the last line.
    for (Case c : {Case{0, true}, Case{10, true}, Case{10, false}, Case{31, true}, Case{40, false}, Case{48, false}}) {
        SCOPED_TRACE(testing::Message() << c.lineCount << " lines, last ended " << c.lastLineEnded);
        std::string bytes = lines({all.begin(), all.begin() + c.lineCount});
        // Drops the final CRLF, so the last line has no ending and must still be read.
        if (!c.lastLineEnded && !bytes.empty()) bytes.resize(bytes.size() - 2);

        ColorChangeTable expected = before;
        const ColorChangeTable full = numberedTable();
        for (int line = 1; line <= c.lineCount; ++line) {
            if (line <= 30) {
                auto& row = expected.rows[std::size_t((line - 1) / 2)];
                (line % 2 ? row.source : row.target) = editText(line);
            } else if (line == 31) {
                expected.title = full.title;
            } else if (line == 32) {
                expected.rows[15].target = full.rows[15].target;
            } else {
                expected.rows[std::size_t(line - 33)].enabled = false;
            }
        }
        EXPECT_EQ(qav::parsePresetBytes(bytes, before), expected);
    }
}

TEST(PresetFile, FlagLines) {
    struct Case {
        std::string line;
        bool checked;
    };
    // Only a line that starts with '1' checks its row: "1abc" and "1\r" do, " 1" and "\r" do not.
    const Case cases[] = {{"1", true},   {"0", false}, {"", false},   {"1abc", true}, {"10", true},
                          {" 1", false}, {"x", false}, {"\r", false}, {"1\r", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE('"' + c.line + '"');
        std::vector<std::string> flags(16, "0");
        flags[4] = c.line;
        ColorChangeTable start = numberedTable();
        // Row 4 starts opposite to the expected value, so the flag line must set it either way.
        start.rows[4].enabled = !c.checked;
        EXPECT_EQ(qav::parsePresetBytes(lines(numberedLines(flags)), start).rows[4].enabled, c.checked);
    }
}

TEST(PresetFile, LineFeedOnlyFileLoadsTheSame) {
    std::vector<std::string> flags(16, "1");
    flags[2] = "0";
    std::string crlf = lines(numberedLines(flags)), lf = lines(numberedLines(flags), "\n");
    ColorChangeTable fromCrlf = qav::parsePresetBytes(crlf, otherTable());
    EXPECT_EQ(qav::parsePresetBytes(lf, otherTable()), fromCrlf);
    // Row 14's target is edit 30, hex 1E.
    EXPECT_EQ(fromCrlf.rows[14].target, "00001E");
    EXPECT_FALSE(fromCrlf.rows[2].enabled);
}

class PresetFileOnDisk : public testing::Test {
protected:
    std::string path(const char* name) const { return dir.file(name); }
    static std::string contents(const std::string& file) { return qavtest::fileContents(file); }
    static void write(const std::string& file, const std::string& bytes) { qavtest::writeFile(file, bytes); }
    qavtest::TempFolder dir;
};

TEST_F(PresetFileOnDisk, SaveReplacesAndLoadReadsBack) {
    std::string file = path("table.QPS");
    // The 1000 bytes already in the file are longer than the table, so a save that left old bytes
    // at the end would fail the comparison.
    write(file, std::string(1000, 'z'));
    ColorChangeTable table = numberedTable();
    table.rows[7].enabled = true;
    qav::savePresetFile(file, table);
    EXPECT_EQ(contents(file), qav::presetFileBytes(table));
    EXPECT_EQ(qav::loadPresetFile(file, otherTable()), table);
}

TEST_F(PresetFileOnDisk, LoadFailures) {
    // A missing file, a folder and a FIFO must each be refused as a load error.
    EXPECT_THROW(qav::loadPresetFile(path("missing.QPS"), otherTable()), qav::PresetLoadError);
    EXPECT_THROW(qav::loadPresetFile(dir.path().string(), otherTable()), qav::PresetLoadError);
    std::string fifo = path("fifo.QPS");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_THROW(qav::loadPresetFile(fifo, otherTable()), qav::PresetLoadError);  // and does not wait for a writer
}

// Only the table's 48 lines are read, whatever follows them; 48 lines of megabytes are no table.
TEST_F(PresetFileOnDisk, LargeFiles) {
    std::string followed = path("followed.QPS");
    // 6 MiB of extra bytes after a valid table are ignored.
    write(followed, qav::presetFileBytes(numberedTable()) + std::string(6 << 20, 'z'));
    EXPECT_EQ(qav::loadPresetFile(followed, otherTable()), numberedTable());

    std::string oneLongLine = path("long.QPS");
    // One line of 6 MiB with no line end is refused, not taken as a table.
    write(oneLongLine, std::string(6 << 20, 'z'));
    EXPECT_THROW(qav::loadPresetFile(oneLongLine, otherTable()), qav::PresetLoadError);
}

TEST_F(PresetFileOnDisk, SaveFailures) {
    // A path inside a folder that does not exist, and a path that is itself a folder, are both
    // refused.
    EXPECT_THROW(qav::savePresetFile(path("no-such-folder/t.QPS"), numberedTable()), qav::PresetSaveError);
    EXPECT_THROW(qav::savePresetFile(dir.path().string(), numberedTable()), qav::PresetSaveError);
}

TEST_F(PresetFileOnDisk, SaveRefusesAReadOnlyFile) {
    std::string readOnly = path("read-only.QPS");
    write(readOnly, "kept");
    // Only the owner may read the file.
    fs::permissions(readOnly, fs::perms::owner_read);
    // As the superuser, permissions bind only a child that has given up its rights.
    std::optional<bool> refused = qavtest::runWithoutPrivileges(dir.path(), [&] {
        try {
            qav::savePresetFile(readOnly, numberedTable());
        } catch (const qav::PresetSaveError&) {
            return true;
        }
        return false;
    });
    // runWithoutPrivileges gives nothing back when it cannot drop privileges, and the test is
    // skipped.
    if (!refused) GTEST_SKIP() << "cannot run as an ordinary user here, and permissions do not bind the superuser";
    EXPECT_TRUE(*refused);
    // The refused save must leave the old contents in place.
    EXPECT_EQ(contents(readOnly), "kept");
}

}  // namespace
