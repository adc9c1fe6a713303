#pragma once
// The settings file's 67 keys in the order they are read and written, with their defaults and the
// place each value belongs to; where the settings file lives; and how a stored window place is
// brought onto the screens there are now.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "settings/ini_file.h"

namespace qav {

enum class SettingType { Integer, Flag, Text };

// Where a value lives in the windows. index: the edit, check box or spin control's number; for the
// font places the window (3 for the print layout's title font, 6 for the text edit window's font).
enum class SettingPlace {
    WindowTop,
    WindowLeft,
    WindowWidth,
    WindowHeight,  // the main window's outer bounds
    ColourEdit,    // colour-change window, Edit1 .. Edit32 (Edit31 is the table's title)
    RowCheck,      // colour-change window, CheckBox1 .. CheckBox16
    UpDown,        // print layout window, UpDown1 .. UpDown7: 16-bit signed positions
    TitleText,     // print layout window, the title line
    FontSize,
    FontColour,
    FontName,
    LineGap,           // text edit window, the line spacing box's text
    MainWindowOption,  // a choice of the main window that no control shows
    MorePanel,         // colour-change window, whether its side panel is open
    ToleranceSpin,     // colour-change window, the tolerance of the colour match
};

struct SettingKey {
    std::string_view section;
    std::string_view key;
    SettingType type;
    int number;             // default of integers and flags (0 or 1)
    std::string_view text;  // default of texts
    SettingPlace place;
    int index = 0;
};

constexpr int kSettingKeyCount = 67;
const std::array<SettingKey, kSettingKeyCount>& settingKeys();
// The keys added since: each missing from a file gives the program as it was without it.
const std::vector<SettingKey>& addedSettingKeys();
// The 67 keys, then the added ones: the order they are read and written in.
const std::vector<SettingKey>& allSettingKeys();

// Keys of this program beyond the 67, read and written after them. AskToSave: whether closing or
// replacing a changed picture asks to save it first (0 turns the question off).
inline constexpr SettingKey kAskToSaveKey = {.section = "Option",
                                             .key = "AskToSave",
                                             .type = SettingType::Flag,
                                             .number = 1,
                                             .text = "",
                                             .place = SettingPlace::MainWindowOption};

// A value as the controls take it: integers and spin positions as int, flags as bool, texts as CP932.
using SettingValue = std::variant<int, bool, std::string>;

// The key's value in the text, or its default; spin positions are the stored value's low 16 bits
// taken as a signed number.
SettingValue readSetting(const IniText& text, const SettingKey& key);
void writeSetting(IniText& text, const SettingKey& key, const SettingValue& value);
// The same for an added key, except that one at its default and not yet in the text is left out: a
// program whose new things are unused writes the file it wrote before them.
void writeAddedSetting(IniText& text, const SettingKey& key, const SettingValue& value);

int spinPosition(int stored);

// The pictures last opened or saved, newest first, kept beside the 67 keys in section "Recent" as
// "File1" .. "File8". A path is written in quotes, so blanks or quotes at its ends come back as
// they were; a path no value can hold (a line break, too long) is not kept.
constexpr int kRecentFileCount = 8;
std::vector<std::string> readRecentFiles(const IniText& text);
// Keys past the list's end that the file has are emptied; with no list and no such keys the text
// stays as it was.
void writeRecentFiles(IniText& text, const std::vector<std::string>& files);
// Puts `path` first, once, and keeps the newest kRecentFileCount.
void addRecentFile(std::vector<std::string>& files, const std::string& path);
// Keys beyond the 67, each read only: a file without them works as before, and nothing writes them.
// [Option] JpegQuality: the quality of JPEG files saved from the window, 1 to 100 (90 when missing;
// a value outside is brought to the nearer end).
int readJpegQuality(const IniText& text);

// Where the settings file is: `<executable>.INI` beside the executable when that exists (the
// executable's name with its extension replaced), otherwise `qavprint/qavprint.INI` in the user's
// configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else .config in the home
// folder ($HOME, or the password database's when HOME is unset or empty). Nothing when the user has
// no home folder: a shared folder such as /tmp would let another user choose the file.
struct SettingsLocation {
    std::string executable;                    // full path
    std::optional<std::string> xdgConfigHome;  // the variables, when set
    std::optional<std::string> home;
    std::optional<std::string> accountHome;  // the password database's home folder of this user
    std::function<bool(const std::string&)> exists;
};
std::optional<std::string> settingsFilePath(const SettingsLocation& where);

// Window bounds in screen pixels, frame included.
struct WindowBounds {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const WindowBounds&) const = default;
};

// The stored bounds made reachable: at least the minimum size and at most the size of the screen it
// ends up on; a window whose title bar lies on no screen is moved wholly onto the screen it overlaps
// most (the first screen when it overlaps none). screens are the usable areas, the primary first.
WindowBounds reachableWindowBounds(WindowBounds stored, const std::vector<WindowBounds>& screens, int minimumWidth,
                                   int minimumHeight);

}  // namespace qav
