#pragma once
// The settings file bound to the windows: each key's value put into the windows as the main window
// first shows, and taken back from them into the file as it closes.
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "colorchange/color_change.h"
#include "image/codecs/jpeg.h"
#include "platform/print_font.h"
#include "settings/settings_keys.h"

class QWidget;

namespace qav {

// What the windows hold of the settings file's keys, as they hold it.
struct WindowSettings {
    WindowBounds bounds;     // the main window's outer bounds
    ColorChangeTable table;  // the colour-change table, texts in CP932
    bool moreOpen = false;   // the colour-change window's side panel
    int tolerance = 0;
    std::array<int, 7> upDowns{};  // the print layout window's UpDown1 .. UpDown7
    QString title;                 // its title line
    PrintFont titleFont, textFont;
    QString lineGap;  // the text edit window's line spacing
    std::vector<std::string> recentFiles;
};

// The windows as the binding reaches them; the main window forwards to their own accessors.
class SettingsWindows {
public:
    virtual ~SettingsWindows() = default;
    virtual WindowSettings settings() const = 0;
    // Puts every value in its place; the bounds are brought within reach of the screens there are.
    virtual void setSettings(const WindowSettings& settings) = 0;
};

class SettingsBinding {
public:
    explicit SettingsBinding(std::unique_ptr<SettingsWindows> windows) : windows_(std::move(windows)) {}

    // Reads the keys in order from the file at location (every default without one) into the windows.
    void load(const std::optional<std::string>& location);
    // Writes every key from the windows into the file at once; throws IniWriteError.
    void save(const std::string& location) const;
    // Saves as the main window closes, telling parent of a failure; true when the window may close:
    // saved, no file to save to, or the person chose to close without saving.
    bool saveOnClose(QWidget* parent, const std::optional<std::string>& location) const;

    // The main window's options, which no control shows: read at load, AskToSave written back as read.
    bool askToSave() const { return askToSave_; }
    int jpegQuality() const { return jpegQuality_; }

private:
    std::unique_ptr<SettingsWindows> windows_;
    // The texts the windows hold as shown text, as read, by key number: the text shown and the file's
    // bytes, which are written back unchanged while the window still shows that text. (The
    // colour-change table keeps its bytes itself.)
    std::vector<std::pair<QString, std::string>> textsAsRead_;
    bool askToSave_ = true;
    int jpegQuality_ = kDefaultJpegQuality;  // [Option] JpegQuality, for Save As JPEG
};

}  // namespace qav
