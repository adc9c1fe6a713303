/*
 * Checks the settings table and the INI text it reads and writes: the order, uniqueness, defaults
 * and target controls of the 67 keys, how spin positions wrap, what a first save writes, when the
 * two added keys are written, where the settings file is looked for, how a stored window place is
 * brought onto a screen, and the recent-files list. Values come back as SettingValue, a variant of
 * int, bool or string, and shown() turns each into text so that a whole run of keys compares as
 * one string. IniText is built from file bytes with CRLF line ends and is read back through
 * bytes() and value().
 */
#include "settings/settings_keys.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string_view>

namespace {

using qav::SettingKey;
using qav::SettingPlace;
using qav::SettingValue;
using qav::WindowBounds;

// A value as text: numbers as they are, flags as true/false, texts in quotes.
std::string shown(const SettingValue& v) {
    if (const int* n = std::get_if<int>(&v)) return std::to_string(*n);
    if (const bool* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
    // Anything other than an int or a bool is taken as a string. std::get throws
    // std::bad_variant_access if the variant holds something else.
    return "'" + std::get<std::string>(v) + "'";
}

// The key of that section and name; the test stops when the table has no such key.
const SettingKey& settingKey(std::string_view section, std::string_view name) {
    // This is a linear search with an exact, case-sensitive match of section and name.
    for (const SettingKey& k : qav::settingKeys())
        if (k.section == section && k.key == name) return k;
    ADD_FAILURE() << "no key " << section << "/" << name;
    // A reference must be returned, so the throw ends the test after the recorded failure; gtest
    // catches it and reports it as well.
    throw std::out_of_range("no such setting key");
}

TEST(SettingKeys, SixtySevenKeysInFileOrderWithTheirDefaults) {
    const auto& keys = qav::settingKeys();
    std::string order;
    std::set<std::string> seen;
    for (const SettingKey& k : keys) {
        order += std::string(k.section) + "/" + std::string(k.key) + " ";
        // insert reports false in second when the pair was already there, so a duplicate key fails
        // here.
        EXPECT_TRUE(seen.insert(std::string(k.section) + "/" + std::string(k.key)).second) << k.key;
    }
    // The expected order is 4 Form keys, 32 colour edits, 16 row checks, 8 Prn keys, 3 PrnFont
    // keys and 4 EditFont keys: 67 in all.
    std::string expected = "Form/Top Form/Left Form/Width Form/Height ";
    for (int n = 1; n <= 32; ++n) expected += "Set/Set" + std::to_string(n) + " ";
    for (int n = 1; n <= 16; ++n) expected += "Set/chk" + std::to_string(n) + " ";
    expected +=
        "Prn/Left Prn/Right Prn/Size Prn/TLEFT Prn/TRIGHT Prn/TITLE Prn/ELEFT Prn/ERIGHT "
        "PrnFont/size PrnFont/color PrnFont/name EditFont/size EditFont/color EditFont/name EditFont/gap ";
    EXPECT_EQ(order, expected);

    // What an empty file gives, key by key.
    qav::IniText empty;
    std::string defaults;
    for (const SettingKey& k : keys) defaults += shown(qav::readSetting(empty, k)) + " ";
    // The defaults are written in the same order as the keys. The EditFont gap is a text ('0'),
    // not a number.
    std::string want = "100 100 640 440 ";
    for (int n = 1; n <= 32; ++n) want += "'FFFFFF' ";
    for (int n = 1; n <= 16; ++n) want += "false ";
    want += "0 0 100 0 0 'TITLE' 0 0 12 0 'Arial' 12 0 'Arial' '0' ";
    EXPECT_EQ(defaults, want);

    // Each control number reaches its control: Set31 is the title edit, chk16 the last row, "Right"
    // the second spin control (the picture's Top).
    EXPECT_EQ(settingKey("Set", "Set31").place, SettingPlace::ColourEdit);
    // Indices count from 1, so Set31 is index 31 and the Prn keys are UpDown 1 to 8 in table
    // order; ERIGHT is the seventh.
    EXPECT_EQ(settingKey("Set", "Set31").index, 31);
    EXPECT_EQ(settingKey("Set", "chk16").place, SettingPlace::RowCheck);
    EXPECT_EQ(settingKey("Set", "chk16").index, 16);
    EXPECT_EQ(settingKey("Prn", "Right").place, SettingPlace::UpDown);
    EXPECT_EQ(settingKey("Prn", "Right").index, 2);
    EXPECT_EQ(settingKey("Prn", "ERIGHT").place, SettingPlace::UpDown);
    EXPECT_EQ(settingKey("Prn", "ERIGHT").index, 7);
}

// The stored number is narrowed to a signed 16-bit value. 32768 becomes -32768, 65535 becomes -1,
// and 70000 - 65536 = 4464. The $ and 0x hex forms are accepted, and a text that is no number
// gives 0.
TEST(SettingKeys, SpinPositionsAreSixteenBitSigned) {
    const struct {
        const char* stored;
        int position;
    } cases[] = {{"-5", -5},      {"32000", 32000},  {"32767", 32767}, {"32768", -32768}, {"65535", -1}, {"65536", 0},
                 {"70000", 4464}, {"-32769", 32767}, {"$FFFF", -1},    {"0x20", 32},      {"x", 0}};
    const SettingKey& right = settingKey("Prn", "Right");
    for (const auto& c : cases) {
        // Each case is a one-key file with the CRLF line ends of the table's own output.
        qav::IniText text("[Prn]\r\nRight=" + std::string(c.stored) + "\r\n");
        EXPECT_EQ(shown(qav::readSetting(text, right)), std::to_string(c.position)) << c.stored;
    }
    // Other integers are taken whole.
    EXPECT_EQ(shown(qav::readSetting(qav::IniText("[Form]\r\nWidth=70000\r\n"), settingKey("Form", "Width"))), "70000");
}

TEST(SettingKeys, AFirstSaveWritesTheTableInOrder) {
    qav::IniText text;
    // Each key's default, read from the still-empty text, is written back one key at a time, which
    // must create each section as it is first needed.
    for (const SettingKey& k : qav::settingKeys()) qav::writeSetting(text, k, qav::readSetting(text, k));
    std::string expected = "[Form]\r\nTop=100\r\nLeft=100\r\nWidth=640\r\nHeight=440\r\n[Set]\r\n";
    for (int n = 1; n <= 32; ++n) expected += "Set" + std::to_string(n) + "=FFFFFF\r\n";
    for (int n = 1; n <= 16; ++n) expected += "chk" + std::to_string(n) + "=0\r\n";
    expected +=
        "[Prn]\r\nLeft=0\r\nRight=0\r\nSize=100\r\nTLEFT=0\r\nTRIGHT=0\r\nTITLE=TITLE\r\nELEFT=0\r\nERIGHT=0\r\n"
        "[PrnFont]\r\nsize=12\r\ncolor=0\r\nname=Arial\r\n"
        "[EditFont]\r\nsize=12\r\ncolor=0\r\nname=Arial\r\ngap=0\r\n";
    // Flags are stored as 0 and texts are stored without quotes.
    EXPECT_EQ(text.bytes(), expected);
}

// The colour window's panel and tolerance: written when changed, or when the file has them already,
// so a file of a program whose panel was never used stays as it was.
TEST(SettingKeys, AddedKeysAreWrittenOnlyWhenTheyMatter) {
    const auto& added = qav::addedSettingKeys();
    ASSERT_EQ(added.size(), 2u);
    const SettingKey &more = added[0], &tolerance = added[1];
    // The file already has a [Set] section but lacks both added keys.
    qav::IniText text("[Set]\r\nchk1=0\r\n");
    qav::writeAddedSetting(text, more, false);
    qav::writeAddedSetting(text, tolerance, 0);
    // A default value (false, 0) for a key missing from the file adds nothing.
    EXPECT_EQ(text.bytes(), "[Set]\r\nchk1=0\r\n");
    qav::writeAddedSetting(text, more, true);
    qav::writeAddedSetting(text, tolerance, 12);
    // Non-default values are appended to the existing [Set] section after its keys, and a true
    // flag is stored as 1.
    EXPECT_EQ(text.bytes(), "[Set]\r\nchk1=0\r\nMore=1\r\nTolerance=12\r\n");
    EXPECT_EQ(qav::readSetting(text, more), qav::SettingValue(true));
    EXPECT_EQ(qav::readSetting(text, tolerance), qav::SettingValue(12));
    // Back at the default, a key in the file is written as such.
    qav::writeAddedSetting(text, tolerance, 0);
    EXPECT_EQ(text.bytes(), "[Set]\r\nchk1=0\r\nMore=1\r\nTolerance=0\r\n");
    // allSettingKeys is the 67-key table plus the two added keys.
    EXPECT_EQ(qav::allSettingKeys().size(), std::size_t(qav::kSettingKeyCount) + added.size());
}

TEST(SettingsLocation, BesideTheExecutableWhenThereElseTheConfigFolder) {
    const struct {
        const char* name;
        const char* executable;
        std::optional<std::string> xdg, home;
        const char* existing;  // the one file that exists
        std::optional<std::string> path;
        // Cases that leave out the account get this home folder. The last three cases set it to
        // none or empty.
        std::optional<std::string> account = "/home/acct";  // the password database's home folder
    } cases[] = {
        {"beside", "/opt/qav/qavprint", "/x", "/home/u", "/opt/qav/qavprint.INI", "/opt/qav/qavprint.INI"},
        {"beside, extension replaced", "/opt/qav/qavprint.bin", "/x", "/home/u", "/opt/qav/qavprint.INI",
         "/opt/qav/qavprint.INI"},
        {"beside, renamed executable", "/opt/qav/qp", std::nullopt, "/home/u", "/opt/qav/qp.INI", "/opt/qav/qp.INI"},
        {"a dot in the folder is no extension", "/opt/q.v/qavprint", "/x", "/home/u", "/opt/q.v/qavprint.INI",
         "/opt/q.v/qavprint.INI"},
        {"the name must match in case", "/opt/qav/qavprint", "/x", "/home/u", "/opt/qav/qavprint.ini",
         "/x/qavprint/qavprint.INI"},
        {"XDG_CONFIG_HOME", "/usr/bin/qavprint", "/home/u/cfg", "/home/u", "", "/home/u/cfg/qavprint/qavprint.INI"},
        {"XDG_CONFIG_HOME with a slash", "/usr/bin/qavprint", "/home/u/cfg/", "/home/u", "",
         "/home/u/cfg/qavprint/qavprint.INI"},
        {"no XDG_CONFIG_HOME", "/usr/bin/qavprint", std::nullopt, "/home/u", "",
         "/home/u/.config/qavprint/qavprint.INI"},
        {"empty XDG_CONFIG_HOME", "/usr/bin/qavprint", "", "/home/u", "", "/home/u/.config/qavprint/qavprint.INI"},
        {"relative XDG_CONFIG_HOME is ignored", "/usr/bin/qavprint", "cfg", "/home/u", "",
         "/home/u/.config/qavprint/qavprint.INI"},
        {"the renamed executable still uses qavprint's folder", "/usr/bin/qp", std::nullopt, "/home/u", "",
         "/home/u/.config/qavprint/qavprint.INI"},
        // Without HOME the password database's home folder: never a folder that every user can write.
        {"no HOME", "/usr/bin/qavprint", std::nullopt, std::nullopt, "", "/home/acct/.config/qavprint/qavprint.INI"},
        {"empty HOME", "/usr/bin/qavprint", std::nullopt, "", "", "/home/acct/.config/qavprint/qavprint.INI"},
        {"no home at all", "/usr/bin/qavprint", std::nullopt, std::nullopt, "", std::nullopt, std::nullopt},
        {"an empty home", "/usr/bin/qavprint", std::nullopt, "", "", std::nullopt, ""},
        {"no home, but a file beside the executable", "/opt/qav/qavprint", std::nullopt, std::nullopt,
         "/opt/qav/qavprint.INI", "/opt/qav/qavprint.INI", std::nullopt},
    };
    for (const auto& c : cases) {
        std::string existing = c.existing;
        // The exists callback matches only the case's one existing path, so a case with an empty
        // existing finds no file at all.
        qav::SettingsLocation where{c.executable, c.xdg, c.home, c.account,
                                    [&](const std::string& p) { return p == existing; }};
        // In order: executable's name + ".INI" beside it when that file exists; else
        // XDG_CONFIG_HOME if absolute; else HOME/.config; else the account home. Always in a
        // qavprint folder as qavprint.INI. No path when no home is usable.
        EXPECT_EQ(qav::settingsFilePath(where), c.path) << c.name;
    }
}

TEST(WindowBounds, AStoredPlaceIsBroughtWithinReach) {
    const std::vector<WindowBounds> one = {{0, 0, 1280, 1024}};
    const std::vector<WindowBounds> two = {{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}};
    const struct {
        const char* name;
        WindowBounds stored;
        std::vector<WindowBounds> screens;
        // WindowBounds is left, top, width, height.
        WindowBounds placed;
    } cases[] = {
        {"default", {100, 100, 640, 440}, one, {100, 100, 640, 440}},
        {"partly off to the right stays", {1000, 100, 640, 440}, one, {1000, 100, 640, 440}},
        {"partly off to the left stays", {-400, 100, 640, 440}, one, {-400, 100, 640, 440}},
        {"off to the right", {5000, 100, 640, 440}, one, {640, 100, 640, 440}},
        {"off to the left", {-5000, -5000, 640, 440}, one, {0, 0, 640, 440}},
        {"title bar above the screen", {100, -200, 640, 440}, one, {100, 0, 640, 440}},
        {"title bar below the screen", {100, 1000, 640, 440}, one, {100, 584, 640, 440}},
        {"only a sliver on the screen", {1250, 100, 640, 440}, one, {640, 100, 640, 440}},
        {"too small", {100, 100, -5, 0}, one, {100, 100, 300, 200}},
        {"too big", {0, 0, 100000, 100000}, one, {0, 0, 1280, 1024}},
        {"extremes do not overflow", {2147483647, -2147483647 - 1, 2147483647, 2147483647}, one, {0, 0, 1280, 1024}},
        {"on the second screen stays", {2000, 500, 640, 440}, two, {2000, 500, 640, 440}},
        {"off the second screen", {3150, 500, 640, 440}, two, {2560, 500, 640, 440}},
        {"off both goes to the first", {-3000, 3000, 640, 440}, two, {0, 584, 640, 440}},
        {"no screens", {5000, 5000, 1, 1}, {}, {5000, 5000, 300, 200}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qav::reachableWindowBounds(c.stored, c.screens, 300, 200), c.placed) << c.name;
}

}  // namespace

TEST(RecentFiles, KeptNewestFirstAndReadBackExactly) {
    std::vector<std::string> files;
    // Ten files go in, but only the eight newest are kept.
    for (int n = 1; n <= 10; ++n) qav::addRecentFile(files, "/p/" + std::to_string(n) + ".jpg");
    qav::addRecentFile(files, "/p/5.jpg");  // opened again: first, once
    const std::vector<std::string> newest = {"/p/5.jpg", "/p/10.jpg", "/p/9.jpg", "/p/8.jpg",
                                             "/p/7.jpg", "/p/6.jpg",  "/p/4.jpg", "/p/3.jpg"};
    EXPECT_EQ(files, newest);

    // Blanks and quotes at the ends survive; a line break cannot be stored and is left out.
    const std::vector<std::string> odd = {" lead.jpg", "trail.jpg ", "\"quoted\".jpg", "a=b;c.bmp", "x\ny.jpg"};
    qav::IniText text("[Form]\r\nTop=1\r\n");
    qav::writeRecentFiles(text, odd);
    // odd.end() - 1 drops the path with the line break; every other entry must come back byte for
    // byte.
    EXPECT_EQ(qav::readRecentFiles(text), std::vector<std::string>(odd.begin(), odd.end() - 1));
    // Writing the list leaves the other sections' keys as they were.
    EXPECT_EQ(text.value("Form", "Top"), "1");

    // A shorter list empties the keys it no longer uses.
    qav::writeRecentFiles(text, {"/only.png"});
    EXPECT_EQ(qav::readRecentFiles(text), std::vector<std::string>{"/only.png"});
    // The key that is no longer used stays in the file with an empty value.
    EXPECT_EQ(text.value("Recent", "File2"), "");
}

TEST(RecentFiles, UnusedLeavesTheFileAsItWas) {
    qav::IniText text("[Form]\r\nTop=1\r\n");
    // An empty list with no [Recent] section in the file writes nothing.
    qav::writeRecentFiles(text, {});
    EXPECT_EQ(text.bytes(), "[Form]\r\nTop=1\r\n");
    // Section and key names match regardless of case, a repeated path is read once, and an empty
    // value adds nothing.
    EXPECT_TRUE(qav::readRecentFiles(qav::IniText("[recent]\r\nfile1=/a.jpg\r\nFILE2=/a.jpg\r\nFile3=\r\n")) ==
                std::vector<std::string>{"/a.jpg"});
}
