// The main window's settings: each key's value put into its control as the window first shows, and
// taken back from there into the file as it closes.
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLineEdit>

#include "platform/platform.h"
#include "platform/text_codec.h"
#include "settings/ini_file.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"
#include "shell/application.h"
#include "shell/main_form.h"

namespace {

using qav::SettingKey;
using qav::SettingPlace;
using qav::SettingValue;

QLineEdit* colourEdit(TForm2& form, int n) { return form.findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(n)); }
QCheckBox* rowCheck(TForm2& form, int n) { return form.findChild<QCheckBox*>(QStringLiteral("CheckBox%1").arg(n)); }

PrintFont font(const Windows& w, const SettingKey& key) {
    return key.index == 3 ? w.Form3->prnFont() : w.Form6->editFont();
}

void setFont(const Windows& w, const SettingKey& key, const PrintFont& f) {
    if (key.index == 3)
        w.Form3->setPrnFont(f);
    else
        w.Form6->setEditFont(f);
}

// Puts a value into its place; texts come as shown.
void apply(const Windows& w, const SettingKey& key, const SettingValue& value, const QString& shown) {
    auto number = [&] { return std::get<int>(value); };
    switch (key.place) {
        case SettingPlace::WindowTop:
        case SettingPlace::WindowLeft:
        case SettingPlace::WindowWidth:
        case SettingPlace::WindowHeight: break;  // the four together, by placeWindow
        case SettingPlace::ColourEdit: colourEdit(*w.Form2, key.index)->setText(shown); break;
        case SettingPlace::RowCheck: rowCheck(*w.Form2, key.index)->setChecked(std::get<bool>(value)); break;
        case SettingPlace::UpDown: w.Form3->setUpDownPosition(key.index, number()); break;
        case SettingPlace::TitleText: w.Form3->setTitleText(shown); break;
        case SettingPlace::FontSize:
        case SettingPlace::FontColour:
        case SettingPlace::FontName: {
            PrintFont f = font(w, key);
            if (key.place == SettingPlace::FontSize)
                f.size = number();
            else if (key.place == SettingPlace::FontColour)
                f.color = number();
            else
                f.name = shown;
            setFont(w, key, f);
            break;
        }
        case SettingPlace::LineGap: w.Form6->setLineGapText(shown); break;
        case SettingPlace::MainWindowOption: break;  // read by the main window itself
        case SettingPlace::MorePanel: w.Form2->setMoreOpen(std::get<bool>(value)); break;
        case SettingPlace::ToleranceSpin: w.Form2->setTolerance(number()); break;
    }
}

// The text a text key is written from.
QString textOf(const Windows& w, const SettingKey& key) {
    switch (key.place) {
        case SettingPlace::ColourEdit: return colourEdit(*w.Form2, key.index)->text();
        case SettingPlace::TitleText: return w.Form3->titleText();
        case SettingPlace::FontName: return font(w, key).name;
        case SettingPlace::LineGap: return w.Form6->lineGapText();
        default: return QString();
    }
}

// The value a number or flag key is written from.
SettingValue current(const Windows& w, const SettingKey& key) {
    QRect outer = w.Form1->frameGeometry();
    switch (key.place) {
        case SettingPlace::WindowTop: return outer.top();
        case SettingPlace::WindowLeft: return outer.left();
        case SettingPlace::WindowWidth: return outer.width();
        case SettingPlace::WindowHeight: return outer.height();
        case SettingPlace::RowCheck: return rowCheck(*w.Form2, key.index)->isChecked();
        case SettingPlace::UpDown: return w.Form3->upDownPosition(key.index);
        case SettingPlace::FontSize: return font(w, key).size;
        case SettingPlace::FontColour: return font(w, key).color;
        case SettingPlace::MorePanel: return w.Form2->moreOpen();
        case SettingPlace::ToleranceSpin: return w.Form2->tolerance();
        default: return 0;
    }
}

}  // namespace

void TForm1::LoadSettings() {
    if (!windows_) return;
    guarded(this, [this] {
        std::optional<std::string> location = settingsFileLocation();
        qav::IniText text = location ? qav::IniFile(*location).load() : qav::IniText();
        jpegQuality_ = qav::readJpegQuality(text);
        qav::WindowBounds bounds;
        settingsTextsAsRead_.assign(qav::allSettingKeys().size(), {});
        for (std::size_t i = 0; i < qav::allSettingKeys().size(); ++i) {
            const SettingKey& key = qav::allSettingKeys()[i];
            SettingValue value = qav::readSetting(text, key);
            QString shown;
            if (const std::string* bytes = std::get_if<std::string>(&value)) {
                shown = fromCp932(*bytes);
                settingsTextsAsRead_[i] = {shown, *bytes};
            }
            switch (key.place) {
                case SettingPlace::WindowTop: bounds.top = std::get<int>(value); break;
                case SettingPlace::WindowLeft: bounds.left = std::get<int>(value); break;
                case SettingPlace::WindowWidth: bounds.width = std::get<int>(value); break;
                case SettingPlace::WindowHeight:
                    bounds.height = std::get<int>(value);
                    placeWindow(*this, bounds);
                    break;
                default:
                    apply(*windows_, key, value, shown);
                    // A control may not hold every character exactly (an edit's validator refuses some):
                    // what it shows now is what counts as unedited.
                    if (key.type == qav::SettingType::Text) settingsTextsAsRead_[i].first = textOf(*windows_, key);
            }
        }
        askToSave_ = std::get<bool>(qav::readSetting(text, qav::kAskToSaveKey));
        setRecentFiles(qav::readRecentFiles(text));
    });
}

void TForm1::SaveSettings(const std::string& location) {
    // Every key goes into the text first and the file is written once, so a failure leaves the
    // file as it was rather than half updated.
    qav::IniFile(location).update([this](qav::IniText& text) {
        for (std::size_t i = 0; i < qav::allSettingKeys().size(); ++i) {
            const SettingKey& key = qav::allSettingKeys()[i];
            if (i >= qav::settingKeys().size()) {
                qav::writeAddedSetting(text, key, current(*windows_, key));
                continue;
            }
            if (key.type != qav::SettingType::Text) {
                qav::writeSetting(text, key, current(*windows_, key));
                continue;
            }
            // Bytes that CP932 text cannot show exactly go back as they came, unless the text was edited.
            QString shown = textOf(*windows_, key);
            bool asRead = i < settingsTextsAsRead_.size() && settingsTextsAsRead_[i].first == shown;
            qav::writeSetting(text, key, asRead ? settingsTextsAsRead_[i].second : toCp932(shown));
        }
        qav::writeSetting(text, qav::kAskToSaveKey, askToSave_);
        qav::writeRecentFiles(text, recentFiles_);
    });
}

bool TForm1::FormClose() {
    if (!windows_) return true;
    std::optional<std::string> location = settingsFileLocation();
    if (!location) {
        platform().showError(this, QStringLiteral("The settings are not saved: this user has no home folder."));
        return true;
    }
    try {
        SaveSettings(*location);
        return true;
    } catch (const qav::IniWriteError& e) {
        platform().showError(this, QStringLiteral("%1 に書き込めません").arg(fromNativePath(e.path())) +
                                       QStringLiteral("\n") + QString::fromUtf8(e.reason()));
    } catch (const std::exception& e) {
        showCommandError(this, &e);
    }
    // Without this question a settings file that cannot be written would keep the window open for good.
    return platform().messageBox(this, QStringLiteral("Close without saving settings?"),
                                 QApplication::applicationName(), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Question) == QMessageBox::Yes;
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (endingWithoutQuestions_) {  // a signal or the session's end: all is saved already
        event->accept();
        return;
    }
    // The close box, like Exit, stops an open first: it would otherwise go on in a window that is gone.
    if (opening_) Stop();
    if (changedPictureMayGo() && keptPagesAllowClose() && FormClose())
        event->accept();
    else
        event->ignore();
}
