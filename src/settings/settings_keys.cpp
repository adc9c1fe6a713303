/*
 * Describes every key of the settings file and moves values between an IniText and the controls'
 * values. The fixed table of 67 keys is built once on first use, and the added keys are appended
 * after it so reading and writing keep one order. readSetting and writeSetting pick the IniText
 * call from the key's type or the value's held alternative. The file also keeps the recent-file
 * list, finds where the settings file lives, and moves stored window bounds onto present screens.
 */
#include "settings/settings_keys.h"

#include <algorithm>
#include <cstdint>

#include "image/codecs/jpeg.h"

namespace qav {

namespace {

using P = SettingPlace;
using T = SettingType;

// "Set1" .. "Set32" and "chk1" .. "chk16" are spelled out once here, so the table can hold views.
constexpr std::array<std::string_view, 32> kSetNames = {
    "Set1",  "Set2",  "Set3",  "Set4",  "Set5",  "Set6",  "Set7",  "Set8",  "Set9",  "Set10", "Set11",
    "Set12", "Set13", "Set14", "Set15", "Set16", "Set17", "Set18", "Set19", "Set20", "Set21", "Set22",
    "Set23", "Set24", "Set25", "Set26", "Set27", "Set28", "Set29", "Set30", "Set31", "Set32"};
constexpr std::array<std::string_view, 16> kCheckNames = {"chk1",  "chk2",  "chk3",  "chk4",  "chk5",  "chk6",
                                                          "chk7",  "chk8",  "chk9",  "chk10", "chk11", "chk12",
                                                          "chk13", "chk14", "chk15", "chk16"};

// The vector ends up with 4 window keys, 32 colour texts, 16 check flags and 15 print and font
// keys, which is 67, the array's size.
std::array<SettingKey, kSettingKeyCount> buildKeys() {
    std::vector<SettingKey> keys = {
        {"Form", "Top", T::Integer, 100, "", P::WindowTop},
        {"Form", "Left", T::Integer, 100, "", P::WindowLeft},
        {"Form", "Width", T::Integer, 640, "", P::WindowWidth},
        {"Form", "Height", T::Integer, 440, "", P::WindowHeight},
    };
    // n runs from 1, so kSetNames[n - 1] pairs "Set1" with index 1; each colour text defaults to
    // "FFFFFF".
    for (int n = 1; n <= 32; ++n)
        keys.push_back({"Set", kSetNames[std::size_t(n - 1)], T::Text, 0, "FFFFFF", P::ColourEdit, n});
    for (int n = 1; n <= 16; ++n)
        keys.push_back({"Set", kCheckNames[std::size_t(n - 1)], T::Flag, 0, "", P::RowCheck, n});
    // "Right", "TRIGHT" and "ERIGHT" hold top positions.
    keys.insert(keys.end(), {
                                {"Prn", "Left", T::Integer, 0, "", P::UpDown, 1},
                                {"Prn", "Right", T::Integer, 0, "", P::UpDown, 2},
                                {"Prn", "Size", T::Integer, 100, "", P::UpDown, 3},
                                {"Prn", "TLEFT", T::Integer, 0, "", P::UpDown, 4},
                                {"Prn", "TRIGHT", T::Integer, 0, "", P::UpDown, 5},
                                {"Prn", "TITLE", T::Text, 0, "TITLE", P::TitleText},
                                {"Prn", "ELEFT", T::Integer, 0, "", P::UpDown, 6},
                                {"Prn", "ERIGHT", T::Integer, 0, "", P::UpDown, 7},
                                {"PrnFont", "size", T::Integer, 12, "", P::FontSize, 3},
                                {"PrnFont", "color", T::Integer, 0, "", P::FontColour, 3},
                                {"PrnFont", "name", T::Text, 0, "Arial", P::FontName, 3},
                                {"EditFont", "size", T::Integer, 12, "", P::FontSize, 6},
                                {"EditFont", "color", T::Integer, 0, "", P::FontColour, 6},
                                {"EditFont", "name", T::Text, 0, "Arial", P::FontName, 6},
                                {"EditFont", "gap", T::Text, 0, "0", P::LineGap},
                            });
    std::array<SettingKey, kSettingKeyCount> table{};
    std::copy(keys.begin(), keys.end(), table.begin());  // a wrong count fails the key-table test
    return table;
}

constexpr int kTitleBarHeight = 32;  // of a window's top edge, this much must be on a screen
constexpr int kTitleBarGrip = 100;   // and this wide a part of it

// Gives the length shared by the spans [aStart, aStart+aLength) and [bStart, bStart+bLength), or 0
// when they are apart. For example, 100+200 against 0+150 gives min(300,150) - max(100,0) = 50.
// The sums are done in 64 bits so int edges cannot overflow.
std::int64_t overlap(std::int64_t aStart, std::int64_t aLength, std::int64_t bStart, std::int64_t bLength) {
    return std::max<std::int64_t>(0, std::min(aStart + aLength, bStart + bLength) - std::max(aStart, bStart));
}

// The window's top must lie on the screen with 32 pixels to spare below it. Horizontally it must
// share at least min(width, 100) pixels with the screen, so a 60-pixel-wide window needs only 60.
bool titleBarOn(const WindowBounds& w, const WindowBounds& screen) {
    std::int64_t top = w.top;
    return top >= screen.top && top + kTitleBarHeight <= std::int64_t(screen.top) + screen.height &&
           overlap(w.left, w.width, screen.left, screen.width) >= std::min(w.width, kTitleBarGrip);
}

// When high is below low, low wins. For example, a value of 50 with low 0 and high -20 gives 0,
// which is what happens when a window is wider than its screen.
int clampInt(std::int64_t value, std::int64_t low, std::int64_t high) {
    return int(std::max(low, std::min(value, std::max(low, high))));
}

}  // namespace

// A function-local static, so the table is built on the first call only, and C++ makes that first
// build happen once even across threads.
const std::array<SettingKey, kSettingKeyCount>& settingKeys() {
    static const std::array<SettingKey, kSettingKeyCount> keys = buildKeys();
    return keys;
}

namespace {
constexpr std::string_view kRecentSection = "Recent";
std::string recentKey(int n) { return "File" + std::to_string(n); }
// The 2 leaves room for the quotes writeRecentFiles puts around the path.
bool keepable(const std::string& path) {
    return !path.empty() && path.size() + 2 <= kIniValueMax && path.find_first_of("\r\n") == std::string::npos;
}
}  // namespace

// Reads File1 .. File8 in order and skips missing or empty keys, so gaps close up. A repeated path
// keeps only its first, newest place.
std::vector<std::string> readRecentFiles(const IniText& text) {
    std::vector<std::string> files;
    for (int n = 1; n <= kRecentFileCount; ++n)
        if (auto path = text.value(kRecentSection, recentKey(n)); path && !path->empty())
            if (std::find(files.begin(), files.end(), *path) == files.end()) files.push_back(*path);
    return files;
}

// n advances only for paths that are kept, so a dropped path leaves no gap, and paths past the
// eighth are ignored.
void writeRecentFiles(IniText& text, const std::vector<std::string>& files) {
    int n = 1;
    for (const std::string& path : files)
        if (n <= kRecentFileCount && keepable(path)) text.setValue(kRecentSection, recentKey(n++), '"' + path + '"');
    // Only keys the text already has are emptied; missing ones are not created.
    for (; n <= kRecentFileCount; ++n)
        if (text.value(kRecentSection, recentKey(n))) text.setValue(kRecentSection, recentKey(n), "");
}

// std::erase removes every copy of path before it is put first, so the list never holds it twice.
void addRecentFile(std::vector<std::string>& files, const std::string& path) {
    std::erase(files, path);
    files.insert(files.begin(), path);
    if (files.size() > std::size_t(kRecentFileCount)) files.resize(std::size_t(kRecentFileCount));
}

const std::vector<SettingKey>& addedSettingKeys() {
    static const std::vector<SettingKey> keys = {
        {"Set", "More", T::Flag, 0, "", P::MorePanel},
        {"Set", "Tolerance", T::Integer, 0, "", P::ToleranceSpin},
    };
    return keys;
}

const std::vector<SettingKey>& allSettingKeys() {
    // Built once: 67 table keys followed by 2 added keys.
    static const std::vector<SettingKey> keys = [] {
        std::vector<SettingKey> all(settingKeys().begin(), settingKeys().end());
        all.insert(all.end(), addedSettingKeys().begin(), addedSettingKeys().end());
        return all;
    }();
    return keys;
}

// Keeps the low 16 bits as a signed number. For example, 65535 becomes -1 and 70000 becomes 4464.
int spinPosition(int stored) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(stored & 0xFFFF)); }

SettingValue readSetting(const IniText& text, const SettingKey& key) {
    switch (key.type) {
        case SettingType::Integer: {
            int value = text.readInteger(key.section, key.key, key.number);
            // Only spin positions are cut to 16 bits; other integers come back as read, default
            // key.number.
            return key.place == SettingPlace::UpDown ? spinPosition(value) : value;
        }
        case SettingType::Flag: return text.readBool(key.section, key.key, key.number != 0);
        // Text keys fall out of the switch to the string read below, default key.text.
        case SettingType::Text: break;
    }
    return text.readString(key.section, key.key, key.text);
}

void writeSetting(IniText& text, const SettingKey& key, const SettingValue& value) {
    // The value's held alternative, not key.type, chooses the IniText write.
    if (const int* number = std::get_if<int>(&value))
        text.writeInteger(key.section, key.key, *number);
    else if (const bool* flag = std::get_if<bool>(&value))
        text.writeBool(key.section, key.key, *flag);
    else
        text.writeString(key.section, key.key, std::get<std::string>(value));
}

void writeAddedSetting(IniText& text, const SettingKey& key, const SettingValue& value) {
    // A text key must come with a string value, or std::get throws std::bad_variant_access. A flag
    // counts as 0 or 1 against key.number.
    const bool atDefault =
        key.type == SettingType::Text
            ? std::get<std::string>(value) == key.text
            : (std::holds_alternative<bool>(value) ? int(std::get<bool>(value)) : std::get<int>(value)) == key.number;
    // A key already in the text is rewritten even at its default, so an older stored value does
    // not stay behind.
    if (atDefault && !text.value(key.section, key.key)) return;
    writeSetting(text, key, value);
}

std::optional<std::string> settingsFilePath(const SettingsLocation& where) {
    std::string beside = where.executable;
    std::size_t slash = beside.rfind('/');
    std::size_t dot = beside.rfind('.');
    // The extension is cut only when the dot follows the last slash by more than one character.
    // "/usr/bin/qavprint.bin" becomes "/usr/bin/qavprint.INI", while "/x/.hidden" keeps its dot
    // and becomes "/x/.hidden.INI".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) beside.resize(dot);
    beside += ".INI";
    // Without an exists function, the file beside the executable is never chosen.
    if (where.exists && where.exists(beside)) return beside;
    std::string folder;
    // A relative XDG_CONFIG_HOME is ignored in favour of the home folders.
    if (where.xdgConfigHome && where.xdgConfigHome->starts_with('/'))
        folder = *where.xdgConfigHome;
    else if (where.home && !where.home->empty())
        folder = *where.home + "/.config";
    else if (where.accountHome && !where.accountHome->empty())
        folder = *where.accountHome + "/.config";
    else
        return std::nullopt;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // Trailing slashes are trimmed first, so "/home/u/.config/" loses its last slash. A folder of
    // just "/" becomes empty, which avoids "//qavprint".
    if (folder == "/") folder.clear();
    return folder + "/qavprint/qavprint.INI";
}

WindowBounds reachableWindowBounds(WindowBounds stored, const std::vector<WindowBounds>& screens, int minimumWidth,
                                   int minimumHeight) {
    WindowBounds w = stored;
    // The minimum size is applied before any screen test, and with no screens it is the only
    // change.
    w.width = std::max(w.width, minimumWidth);
    w.height = std::max(w.height, minimumHeight);
    if (screens.empty()) return w;
    auto fitSize = [&](const WindowBounds& screen) {
        w.width = std::max(std::min(w.width, screen.width), minimumWidth);
        w.height = std::max(std::min(w.height, screen.height), minimumHeight);
    };
    // The first screen, the primary, that holds the title bar wins; the size shrinks to it but the
    // position stays.
    for (const WindowBounds& screen : screens) {
        if (titleBarOn(w, screen)) {
            fitSize(screen);
            return w;
        }
    }
    // Starting at the first screen with area 0 and replacing only on a strictly larger area makes
    // no overlap pick the first screen and ties pick the earlier one.
    const WindowBounds* best = &screens.front();
    std::int64_t bestArea = 0;
    for (const WindowBounds& screen : screens) {
        std::int64_t area =
            overlap(w.left, w.width, screen.left, screen.width) * overlap(w.top, w.height, screen.top, screen.height);
        if (area > bestArea) {
            bestArea = area;
            best = &screen;
        }
    }
    fitSize(*best);
    // For example, a window at left 3000 that is 800 wide, on a 1920-wide screen at 0, gets left
    // 1120, so its right edge meets the screen's.
    w.left = clampInt(w.left, best->left, std::int64_t(best->left) + best->width - w.width);
    w.top = clampInt(w.top, best->top, std::int64_t(best->top) + best->height - w.height);
    return w;
}

int readJpegQuality(const IniText& text) {
    // A missing key gives kDefaultJpegQuality; 0 becomes 1 and 150 becomes 100.
    return std::clamp(text.readInteger("Option", "JpegQuality", kDefaultJpegQuality), 1, 100);
}

}  // namespace qav
