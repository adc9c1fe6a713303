/*
 * Tests settings stored as INI text in two layers. IniText parses and edits the bytes in memory:
 * section and key names match without regard to case, blanks around names and values are trimmed,
 * one pair of quotes is removed, and values are cut to 2047 bytes without splitting a double-byte
 * character. IniText also parses integers and flags, and writes by changing only the bytes of the
 * value it sets. IniFile ties that text to a path: load reads the file, and update hands the
 * loaded text to a callback and then puts the result on disk. A file the tests treat as bad reads
 * as empty, and a failed write throws IniWriteError.
 */
#include "settings/ini_file.h"

#include <gtest/gtest.h>

#include "temp_folder.h"
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using qav::IniText;

// A value of nullopt means the lookup finds no such key, which is not the same as "", a key that
// is there with an empty value.
struct ReadCase {
    const char* name;
    std::string text;
    const char* section;
    const char* key;
    std::optional<std::string> value;
};

TEST(IniText, ReadsValuesAsTheProfileRulesSay) {
    // 2047 bytes is the most a value keeps. With 2046 x's followed by a two-byte character, the
    // total would be 2048, so the whole character is dropped and 2046 bytes remain.
    const std::string cut(2047, 'x');
    const ReadCase cases[] = {
        {"plain", "[section1]\r\nname1=val1\r\n", "section1", "name1", "val1"},
        {"names ignore case", "[SeCtIoN1]\r\nNAME1=val1\r\n", "section1", "name1", "val1"},
        {"blanks around name and value", "  [ section1 ]  \r\n \t name1 \t= \t val1 \t\r\n", "section1", "name1",
         "val1"},
        {"blanks inside the value stay", "[s]\r\na= x  y \r\n", "s", "a", "x  y"},
        {"one pair of quotes goes", "[s]\r\na=\"val1\"\r\n", "s", "a", "val1"},
        {"blanks inside quotes stay", "[s]\r\na= \" v \" \r\n", "s", "a", " v "},
        {"only one pair", "[s]\r\na=\"\"v\"\"\r\n", "s", "a", "\"v\""},
        {"empty quotes", "[s]\r\na=\"\"\r\n", "s", "a", ""},
        {"a lone quote stays", "[s]\r\na=\"\r\n", "s", "a", "\""},
        {"an open quote stays", "[s]\r\na=\"val\r\n", "s", "a", "\"val"},
        {"inner quotes stay", "[s]\r\na=x\"y\"\r\n", "s", "a", "x\"y\""},
        {"single quotes stay", "[s]\r\na='v'\r\n", "s", "a", "'v'"},
        {"empty value", "[s]\r\na=\r\n", "s", "a", ""},
        {"equals inside the value", "[s]\r\na=b=c\r\n", "s", "a", "b=c"},
        {"LF only", "[s]\nb=1\na=2\n", "s", "a", "2"},
        {"CR only", "[s]\rb=1\ra=2\r", "s", "a", "2"},
        {"no line end at the end", "[s]\r\na=2", "s", "a", "2"},
        {"text after the header", "[s] ; main\r\na=2\r\n", "s", "a", "2"},
        {"first key of a name", "[s]\r\na=1\r\na=2\r\n", "s", "a", "1"},
        {"first section of a name only", "[s]\r\nb=1\r\n[S]\r\na=2\r\n", "s", "a", std::nullopt},
        {"missing section", "[t]\r\na=1\r\n", "s", "a", std::nullopt},
        {"missing key", "[s]\r\nb=1\r\n", "s", "a", std::nullopt},
        {"key in the next section", "[s]\r\n[t]\r\na=1\r\n", "s", "a", std::nullopt},
        {"a line without equals is no key", "[s]\r\na\r\n", "s", "a", std::nullopt},
        {"comment", "[s]\r\n;a=1\r\n", "s", "a", std::nullopt},
        {"indented comment", "[s]\r\n  ;a=1\r\n", "s", "a", std::nullopt},
        {"key before every section", "a=1\r\n[s]\r\n", "s", "a", std::nullopt},
        {"an unclosed header is no header", "[s]\r\n[t\r\na=1\r\n", "s", "a", "1"},
        // 0x83 0x5D is one character whose second byte looks like "]": the line is no header.
        {"second byte like ]", "[s]\r\n[\x83\x5D\r\na=1\r\n", "s", "a", "1"},
        // 0x83 0x41 and 0x83 0x61 are different characters, not one letter in two cases.
        {"second byte like a letter", "[s]\r\n\x83\x41=1\r\n", "s", "\x83\x61", std::nullopt},
        {"Japanese names", "[\x83\x74\x83\x48\x83\x93\x83\x67]\r\n\x96\xBC=\x82\x6C\x82\x72\r\n",
         "\x83\x74\x83\x48\x83\x93\x83\x67", "\x96\xBC", "\x82\x6C\x82\x72"},
        {"cut to 2047 bytes", "[s]\r\na=" + cut + "yyy\r\n", "s", "a", cut},
        {"a character is never split", "[s]\r\na=" + cut.substr(1) + "\x82\xA0\r\n", "s", "a", cut.substr(1)},
        {"binary bytes around", std::string("\0\xFF\x01junk\r\n[s]\r\na=\x01\xFE\r\n\0", 21), "s", "a", "\x01\xFE"},
        {"a UTF-8 byte-order mark before the first section", "\xEF\xBB\xBF[s]\r\na=1\r\n", "s", "a", "1"},
        {"only at the start", "[t]\r\n\xEF\xBB\xBF[s]\r\na=1\r\n", "s", "a", std::nullopt},
    };
    // Each case parses a fresh IniText, so no case can see another's text, and the case name in
    // the message tells which one failed.
    for (const ReadCase& c : cases) EXPECT_EQ(IniText(c.text).value(c.section, c.key), c.value) << c.name;
}

// parseIniInteger takes one optional sign, then decimal digits, or hex after 0x, 0X or $, and
// nothing else. "$FFFFFFFF" fits 32 bits and reads as -1, while decimal "2147483648" is one past
// int's range and gives nullopt.
TEST(IniText, ReadsIntegersAndFlagsLikeTheProfileReader) {
    const struct {
        const char* text;
        std::optional<int> value;
    } cases[] = {
        {"20", 20},
        {"-5", -5},
        {"+7", 7},
        {"0", 0},
        {"007", 7},
        {"0x20", 32},
        {"0X20", 32},
        {"$20", 32},
        {"$ff", 255},
        {"0xAbC", 0xABC},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"$100000000", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"12a", std::nullopt},
        {"1 2", std::nullopt},
        {"0x", std::nullopt},
        {"$", std::nullopt},
        {"-", std::nullopt},
        {"--1", std::nullopt},
        {"x20", std::nullopt},
        {"$-1", std::nullopt},
        {"1.5", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(qav::parseIniInteger(c.text), c.value) << c.text;

    IniText text("[s]\r\ntwo=2\r\nminus=-1\r\nletters=abc\r\nzero=0\r\nhex=0x20\r\nquoted=\" 12 \"\r\n");
    // readInteger returns the default, 7 here, whenever the value is missing or does not parse as
    // parseIniInteger would.
    EXPECT_EQ(text.readInteger("s", "hex", 7), 32);
    EXPECT_EQ(text.readInteger("s", "letters", 7), 7);
    EXPECT_EQ(text.readInteger("s", "missing", 7), 7);
    EXPECT_EQ(text.readInteger("s", "quoted", 7), 7);  // the blanks inside the quotes stay
    // readBool is true for any nonzero integer, so -1 and 0x20 count. Zero is false, and a missing
    // or unparsable value gives the default, as the two "letters" reads show.
    EXPECT_TRUE(text.readBool("s", "two", false));
    EXPECT_TRUE(text.readBool("s", "minus", false));
    EXPECT_FALSE(text.readBool("s", "letters", false));
    EXPECT_TRUE(text.readBool("s", "letters", true));
    EXPECT_FALSE(text.readBool("s", "zero", true));
    EXPECT_TRUE(text.readBool("s", "hex", false));
    EXPECT_EQ(text.readString("s", "missing", "FFFFFF"), "FFFFFF");
}

// setValue changes only the first matching key of the first matching section. A new key goes right
// after the section's last key line, ahead of blank or comment lines, and a new section is added
// at the end with CRLF endings. CR and LF bytes inside a value each become a blank.
TEST(IniText, WritesInPlaceAndKeepsEveryOtherByte) {
    const struct {
        const char* name;
        std::string before;
        const char* section;
        const char* key;
        std::string value;
        std::string after;
    } cases[] = {
        {"first write", "", "s", "a", "1", "[s]\r\na=1\r\n"},
        {"replace", "[s]\r\na=1\r\nb=2\r\n", "s", "a", "9", "[s]\r\na=9\r\nb=2\r\n"},
        {"the line keeps its name, spacing and line end", "[S]\n  A = 1  \n", "s", "a", "2", "[S]\n  A = 2\n"},
        {"empty value", "[s]\r\na=1\r\n", "s", "a", "", "[s]\r\na=\r\n"},
        {"a value with its own blanks replaces the line's", "[s]\r\na = 1\r\n", "s", "a", "  2", "[s]\r\na =  2\r\n"},
        {"new key after the section's last entry", "[s]\r\na=1\r\n\r\n[t]\r\nb=2\r\n", "s", "c", "3",
         "[s]\r\na=1\r\nc=3\r\n\r\n[t]\r\nb=2\r\n"},
        {"new key in an empty section", "[s]\r\n[t]\r\n", "s", "a", "1", "[s]\r\na=1\r\n[t]\r\n"},
        {"new key before a trailing comment", "[s]\r\na=1\r\n; next\r\n[t]\r\n", "s", "b", "2",
         "[s]\r\na=1\r\nb=2\r\n; next\r\n[t]\r\n"},
        {"comments kept", "; top\r\n[s]\r\n;a=0\r\na=1\r\n", "s", "a", "2", "; top\r\n[s]\r\n;a=0\r\na=2\r\n"},
        {"new section at the end", "[s]\r\na=1\r\n", "t", "b", "2", "[s]\r\na=1\r\n[t]\r\nb=2\r\n"},
        {"no line end at the end, new key", "[s]\r\na=1", "s", "b", "2", "[s]\r\na=1\r\nb=2\r\n"},
        {"no line end at the end, new section", "[s]\r\na=1", "t", "b", "2", "[s]\r\na=1\r\n[t]\r\nb=2\r\n"},
        {"CR only", "[s]\ra=1\r", "s", "b", "2", "[s]\ra=1\rb=2\r\n"},
        {"only the first section of a name", "[s]\r\na=1\r\n[s]\r\nb=1\r\n", "S", "b", "2",
         "[s]\r\na=1\r\nb=2\r\n[s]\r\nb=1\r\n"},
        {"line breaks in a value become blanks", "", "s", "a", "x\r\n[t]\ny", "[s]\r\na=x  [t] y\r\n"},
        {"the byte-order mark stays, and the first section is found behind it", "\xEF\xBB\xBF[s]\r\na=1\r\n", "s", "a",
         "2", "\xEF\xBB\xBF[s]\r\na=2\r\n"},
        {"a file of only a byte-order mark", "\xEF\xBB\xBF", "s", "a", "1", "\xEF\xBB\xBF[s]\r\na=1\r\n"},
        {"other bytes as they are", std::string("\0\xFF junk\r\n[s]\r\na=1\r\nz\r\n", 22), "s", "a", "\x82\xA0",
         std::string("\0\xFF junk\r\n[s]\r\na=\x82\xA0\r\nz\r\n", 23)},
    };
    // Every case is written twice. The second write of the same value must leave the bytes as they
    // were after the first.
    for (const auto& c : cases) {
        IniText text(c.before);
        text.setValue(c.section, c.key, c.value);
        EXPECT_EQ(text.bytes(), c.after) << c.name;
        text.setValue(c.section, c.key, c.value);
        EXPECT_EQ(text.bytes(), c.after) << c.name << ", written twice";
    }
}

// --- the file on disk ---

using qavtest::TempFolder;

// Sets one value in the file, as a close does with all of them.
void writeOne(qav::IniFile& file, std::string_view section, std::string_view key, std::string_view value) {
    // update passes the loaded text to the callback by reference, so whatever the callback sets is
    // what update then saves.
    file.update([&](IniText& text) { text.setValue(section, key, value); });
}

// Neither folder on the path exists yet. load then gives empty text, and the first write creates
// both folders.
TEST(IniFile, CreatesItsFolderAndWritesEveryChangeAtOnce) {
    TempFolder dir;
    fs::path path = dir.path() / "config" / "qavprint" / "qavprint.INI";
    qav::IniFile file(path.string());
    EXPECT_EQ(file.load().bytes(), "");
    writeOne(file, "Form", "Top", "-5");
    EXPECT_EQ(qavtest::fileContents(path), "[Form]\r\nTop=-5\r\n");
    // Two changes made in one update are saved together. The new section "Set" goes after Form,
    // and true is written as "1".
    file.update([](IniText& text) {
        text.writeBool("Set", "chk1", true);
        text.writeInteger("Form", "Top", 7);
    });
    EXPECT_EQ(qavtest::fileContents(path), "[Form]\r\nTop=7\r\n[Set]\r\nchk1=1\r\n");
    EXPECT_EQ(file.load().readInteger("Form", "Top", 0), 7);
    // The folder holds exactly one entry afterwards, so no temporary or backup file is left beside
    // the INI file.
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);
}

// The write time is set an hour back, so any rewrite would show up as a new time.
TEST(IniFile, AnUnchangedFileIsNotWritten) {
    TempFolder dir;
    fs::path path = dir.path() / "q.INI";
    std::ofstream(path) << "[s]\r\na=1\r\n";
    const auto written = fs::last_write_time(path) - std::chrono::hours(1);
    fs::last_write_time(path, written);
    qav::IniFile file(path.string());
    file.update([](IniText& text) { text.setValue("s", "a", "1"); });
    EXPECT_EQ(fs::last_write_time(path), written);
    // The value changes and is then set back in the same update. The file stays untouched, which
    // means only the final text is compared with what was loaded.
    file.update([](IniText& text) {
        text.setValue("s", "a", "2");
        text.setValue("s", "a", "1");
    });
    EXPECT_EQ(fs::last_write_time(path), written);
}

// A leftover counts only if it is a regular file named ".qavprint-" plus exactly six characters
// and is an hour old. The fresh one, a longer name, a directory and a symlink all stay, as does an
// unrelated file.
TEST(IniFile, ASaveRemovesTheTemporaryFilesOfInterruptedSaves) {
    TempFolder dir;
    fs::path path = dir.path() / "q.INI";
    auto make = [&](const char* name, bool old) {
        std::ofstream(dir.path() / name) << "[s]\r\n";
        if (old) fs::last_write_time(dir.path() / name, fs::file_time_type::clock::now() - std::chrono::hours(1));
    };
    make(".qavprint-Ab3xY9", true);   // left by a killed save
    make(".qavprint-Zz0000", false);  // another run's save under way
    make(".qavprint-short", true);    // not the pattern
    make(".qavprint-Ab3xY9.bak", true);
    make("photo.jpg", true);
    fs::create_directory(dir.path() / ".qavprint-Dir000");
    fs::last_write_time(dir.path() / ".qavprint-Dir000", fs::file_time_type::clock::now() - std::chrono::hours(1));
    fs::create_symlink(dir.path() / "photo.jpg", dir.path() / ".qavprint-Link00");

    qav::IniFile file(path.string());
    writeOne(file, "s", "a", "1");
    EXPECT_FALSE(fs::exists(dir.path() / ".qavprint-Ab3xY9"));
    for (const char* kept : {".qavprint-Zz0000", ".qavprint-short", ".qavprint-Ab3xY9.bak", "photo.jpg",
                             ".qavprint-Dir000", ".qavprint-Link00", "q.INI"})
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir.path() / kept))) << kept;
    // Seven entries remain: the six kept names listed above plus q.INI itself, so this save left
    // no temporary file of its own.
    EXPECT_EQ(dir.entries(), 7);
}

// Each name is either not a regular file or is one byte over kIniFileMax. Each loads as empty
// text, a write throws IniWriteError carrying that path, and the object on disk is left as it was.
TEST(IniFile, ABadFileReadsAsEmptyAndIsNeverReplaced) {
    TempFolder dir;
    fs::create_directory(dir.path() / "folder");
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    {
        std::ofstream(dir.path() / "huge") << "[s]\r\na=1\r\n";
        // resize_file sets the file to kIniFileMax + 1 bytes, the smallest size over the limit.
        fs::resize_file(dir.path() / "huge", qav::kIniFileMax + 1);
    }
    const char* names[] = {"folder", "fifo", "huge"};
    for (const char* name : names) {
        qav::IniFile file((dir.path() / name).string());
        EXPECT_EQ(file.load().bytes(), "") << name;  // and no hang on the FIFO
        try {
            writeOne(file, "s", "a", "2");
            ADD_FAILURE() << name << " was written";
        } catch (const qav::IniWriteError& e) {
            EXPECT_EQ(e.path(), file.path());
            // The message must begin with the path, followed by a fixed text and a newline. rfind
            // starting at 0 can only match at the start.
            EXPECT_EQ(std::string(e.what()).rfind(file.path() + " に書き込めません\n", 0), 0u) << e.what();
        }
    }
    EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
    EXPECT_TRUE(fs::is_fifo(dir.path() / "fifo"));
    EXPECT_EQ(fs::file_size(dir.path() / "huge"), qav::kIniFileMax + 1);

    // A folder that cannot be made: its place is taken by a file.
    std::ofstream(dir.path() / "plain") << "x";
    // The parent "plain" is a regular file, so the folder cannot be created, and that also
    // surfaces as IniWriteError.
    qav::IniFile inFile((dir.path() / "plain" / "qavprint.INI").string());
    EXPECT_THROW(writeOne(inFile, "s", "a", "1"), qav::IniWriteError);
}

// Writing "1" over a read-only "a=1" passes because an unchanged file is not written, while "2" is
// refused. A write-only file loads as empty, yet saving to it is refused rather than replacing its
// content with a single key.
TEST(IniFile, AReadOnlyFileRefusesAChangeButNotAnUnchangedValue) {
    TempFolder dir;
    fs::path path = dir.path() / "ro.INI";
    std::ofstream(path) << "[s]\r\na=1\r\n";
    fs::permissions(path, fs::perms::owner_read);
    fs::path unreadable = dir.path() / "unreadable.INI";
    std::ofstream(unreadable) << "[s]\r\na=1\r\n";
    fs::permissions(unreadable, fs::perms::owner_write);
    auto refused = [](qav::IniFile& file, const char* value) {
        try {
            writeOne(file, "s", "a", value);
        } catch (const qav::IniWriteError&) {
            return true;
        }
        return false;
    };
    // As the superuser, permissions bind only a child that has given up its rights.
    std::optional<bool> asTheyShould = qavtest::runWithoutPrivileges(dir.path(), [&] {
        qav::IniFile file(path.string()), hidden(unreadable.string());
        return !refused(file, "1") && refused(file, "2") && hidden.load().bytes().empty() &&
               refused(hidden, "2");  // what it holds is not lost
    });
    if (!asTheyShould) GTEST_SKIP() << "cannot run as an ordinary user here, and permissions do not bind the superuser";
    EXPECT_TRUE(*asTheyShould);
    // Both files are checked afterwards to show that neither refused write changed the disk. The
    // unreadable file is made readable first so it can be read.
    EXPECT_EQ(qavtest::fileContents(path), "[s]\r\na=1\r\n");
    fs::permissions(unreadable, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(qavtest::fileContents(unreadable), "[s]\r\na=1\r\n");
}

}  // namespace
