#include "settings/settings_binding.h"

#include <QApplication>
#include <QMessageBox>

#include "colorchange/preset_file.h"
#include "platform/platform.h"
#include "platform/text_codec.h"
#include "settings/ini_file.h"

namespace qav {

namespace {

// The colour-change table's text for Edit1 .. Edit32 (Edit31 is the title).
template <typename Settings>
auto& colourText(Settings& s, int n) {
    return *presetTextFields(s.table)[std::size_t(n - 1)];
}

template <typename Settings>
auto& font(Settings& s, const SettingKey& key) {
    return key.index == 3 ? s.titleFont : s.textFont;
}

// The text a text key other than the table's is shown as; nothing for the other keys.
template <typename Settings>
auto shownText(Settings& s, const SettingKey& key) -> decltype(&s.title) {
    switch (key.place) {
        case SettingPlace::TitleText: return &s.title;
        case SettingPlace::FontName: return &font(s, key).name;
        case SettingPlace::LineGap: return &s.lineGap;
        default: return nullptr;
    }
}

// Puts a value read from the file into its place.
void put(WindowSettings& s, const SettingKey& key, const SettingValue& value) {
    auto number = [&] { return std::get<int>(value); };
    switch (key.place) {
        case SettingPlace::WindowTop: s.bounds.top = number(); break;
        case SettingPlace::WindowLeft: s.bounds.left = number(); break;
        case SettingPlace::WindowWidth: s.bounds.width = number(); break;
        case SettingPlace::WindowHeight: s.bounds.height = number(); break;
        case SettingPlace::ColourEdit: colourText(s, key.index) = std::get<std::string>(value); break;
        case SettingPlace::RowCheck: s.table.rows[std::size_t(key.index - 1)].enabled = std::get<bool>(value); break;
        case SettingPlace::UpDown: s.upDowns[std::size_t(key.index - 1)] = number(); break;
        case SettingPlace::FontSize: font(s, key).size = number(); break;
        case SettingPlace::FontColour: font(s, key).color = number(); break;
        case SettingPlace::TitleText:
        case SettingPlace::FontName:
        case SettingPlace::LineGap: *shownText(s, key) = fromCp932(std::get<std::string>(value)); break;
        case SettingPlace::MainWindowOption: break;  // kept by the binding
        case SettingPlace::MorePanel: s.moreOpen = std::get<bool>(value); break;
        case SettingPlace::ToleranceSpin: s.tolerance = number(); break;
    }
}

// The value a key other than a shown text is written from.
SettingValue valueOf(const WindowSettings& s, const SettingKey& key) {
    switch (key.place) {
        case SettingPlace::WindowTop: return s.bounds.top;
        case SettingPlace::WindowLeft: return s.bounds.left;
        case SettingPlace::WindowWidth: return s.bounds.width;
        case SettingPlace::WindowHeight: return s.bounds.height;
        case SettingPlace::ColourEdit: return colourText(s, key.index);
        case SettingPlace::RowCheck: return s.table.rows[std::size_t(key.index - 1)].enabled;
        case SettingPlace::UpDown: return s.upDowns[std::size_t(key.index - 1)];
        case SettingPlace::FontSize: return font(s, key).size;
        case SettingPlace::FontColour: return font(s, key).color;
        case SettingPlace::MorePanel: return s.moreOpen;
        case SettingPlace::ToleranceSpin: return s.tolerance;
        default: return 0;
    }
}

}  // namespace

void SettingsBinding::load(const std::optional<std::string>& location) {
    IniText text = location ? IniFile(*location).load() : IniText();
    jpegQuality_ = readJpegQuality(text);
    // What the file does not hold (the fonts' styles) stays as the windows have it.
    WindowSettings settings = windows_->settings();
    const std::vector<SettingKey>& keys = allSettingKeys();
    textsAsRead_.assign(keys.size(), {});
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SettingValue value = readSetting(text, keys[i]);
        if (const std::string* bytes = std::get_if<std::string>(&value)) textsAsRead_[i].second = *bytes;
        put(settings, keys[i], value);
    }
    askToSave_ = std::get<bool>(readSetting(text, kAskToSaveKey));
    settings.recentFiles = readRecentFiles(text);
    windows_->setSettings(settings);
    // A control may not hold every character exactly (an edit's validator refuses some): what it
    // shows now is what counts as unedited.
    const WindowSettings shown = windows_->settings();
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (shownText(shown, keys[i])) textsAsRead_[i].first = *shownText(shown, keys[i]);
}

void SettingsBinding::save(const std::string& location) const {
    const WindowSettings settings = windows_->settings();
    // Every key goes into the text first and the file is written once, so a failure leaves the
    // file as it was rather than half updated.
    IniFile(location).update([&](IniText& text) {
        const std::vector<SettingKey>& keys = allSettingKeys();
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const SettingKey& key = keys[i];
            if (i >= settingKeys().size()) {
                writeAddedSetting(text, key, valueOf(settings, key));
            } else if (const QString* shown = shownText(settings, key)) {
                // Bytes that CP932 text cannot show exactly go back as they came, unless the text was edited.
                const bool asRead = i < textsAsRead_.size() && textsAsRead_[i].first == *shown;
                writeSetting(text, key, asRead ? textsAsRead_[i].second : toCp932(*shown));
            } else {
                writeSetting(text, key, valueOf(settings, key));
            }
        }
        writeSetting(text, kAskToSaveKey, askToSave_);
        writeRecentFiles(text, settings.recentFiles);
    });
}

bool SettingsBinding::saveOnClose(QWidget* parent, const std::optional<std::string>& location) const {
    if (!location) {
        platform().showError(parent, QStringLiteral("The settings are not saved: this user has no home folder."));
        return true;
    }
    try {
        save(*location);
        return true;
    } catch (const IniWriteError& e) {
        platform().showError(parent, QStringLiteral("%1 に書き込めません").arg(fromNativePath(e.path())) +
                                         QStringLiteral("\n") + QString::fromUtf8(e.reason()));
    } catch (const std::exception& e) {
        showCommandError(parent, &e);
    }
    // Without this question a settings file that cannot be written would keep the window open for good.
    return platform().messageBox(parent, QStringLiteral("Close without saving settings?"),
                                 QApplication::applicationName(), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Question) == QMessageBox::Yes;
}

}  // namespace qav
