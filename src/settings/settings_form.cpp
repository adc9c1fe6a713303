#include "settings/settings_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QLineEdit>
#include <QScreen>
#include <cstdlib>
#include <filesystem>

#include "image/file_io.h"
#include "platform/platform.h"
#include "platform/text_codec.h"
#include "settings/settings_keys.h"
#include "shell/application.h"
#include "shell/main_form.h"

namespace {

using qav::SettingKey;
using qav::SettingPlace;
using qav::SettingValue;

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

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

// The window manager puts its frame round a window only once the window is on the screen, so at the
// first show the frame's size is not known and the stored outer size went to the inside. When the
// frame appears, the inside is made smaller by it, once; otherwise the window would grow by its
// frame at every run.
class OuterSizeKeeper : public QObject {
public:
    OuterSizeKeeper(QWidget* window, QSize outer) : QObject(window), window_(window), outer_(outer) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Move && event->type() != QEvent::Resize) return false;
        QSize frame = window_->frameGeometry().size() - window_->size();
        if (frame != QSize(0, 0)) {
            window_->removeEventFilter(this);
            window_->resize(outer_ - frame);
            deleteLater();
        }
        return false;
    }

private:
    QWidget* window_;
    QSize outer_;
};

// Puts the main window at the stored bounds, brought within reach on the screens there are now.
void placeMainWindow(TForm1& form, qav::WindowBounds stored) {
    QSize frame = form.frameGeometry().size() - form.size();
    QSize minimum = form.minimumSize().expandedTo(form.minimumSizeHint()) + frame;
    std::vector<qav::WindowBounds> screens;
    QList<QScreen*> all = QGuiApplication::screens();
    all.removeAll(QGuiApplication::primaryScreen());
    all.prepend(QGuiApplication::primaryScreen());
    for (QScreen* screen : all) {
        if (!screen) continue;
        QRect r = screen->availableGeometry();
        screens.push_back({r.left(), r.top(), r.width(), r.height()});
    }
    qav::WindowBounds b = qav::reachableWindowBounds(stored, screens, minimum.width(), minimum.height());
    form.move(b.left, b.top);
    form.resize(b.width - frame.width(), b.height - frame.height());
    if (frame == QSize(0, 0)) new OuterSizeKeeper(&form, QSize(b.width, b.height));
}

// Puts a value into its place; texts come as shown.
void apply(const Windows& w, const SettingKey& key, const SettingValue& value, const QString& shown) {
    auto number = [&] { return std::get<int>(value); };
    switch (key.place) {
        case SettingPlace::WindowTop:
        case SettingPlace::WindowLeft:
        case SettingPlace::WindowWidth:
        case SettingPlace::WindowHeight: break;  // the four together, by placeMainWindow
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
        default: return 0;
    }
}

}  // namespace

std::string settingsFileLocation() {
    qav::SettingsLocation where;
    where.executable = toNativePath(QCoreApplication::applicationFilePath());
    where.xdgConfigHome = environment("XDG_CONFIG_HOME");
    where.home = environment("HOME");
    where.exists = [](const std::string& path) {
        std::error_code error;
        return std::filesystem::exists(path, error);
    };
    return qav::settingsFilePath(where);
}

void TForm1::LoadSettings() {
    if (!windows_) return;
    guarded(this, [this] {
        qav::IniText text = qav::IniFile(settingsFileLocation()).load();
        qav::WindowBounds bounds;
        settingsTextsAsRead_.assign(qav::settingKeys().size(), {});
        for (std::size_t i = 0; i < qav::settingKeys().size(); ++i) {
            const SettingKey& key = qav::settingKeys()[i];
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
                    placeMainWindow(*this, bounds);
                    break;
                default:
                    apply(*windows_, key, value, shown);
                    // A control may not hold every character exactly (an edit's validator refuses some):
                    // what it shows now is what counts as unedited.
                    if (key.type == qav::SettingType::Text) settingsTextsAsRead_[i].first = textOf(*windows_, key);
            }
        }
    });
}

void TForm1::SaveSettings() {
    if (!windows_) return;
    qav::IniFile file(settingsFileLocation());
    for (std::size_t i = 0; i < qav::settingKeys().size(); ++i) {
        const SettingKey& key = qav::settingKeys()[i];
        if (key.type != qav::SettingType::Text) {
            qav::writeSetting(file, key, current(*windows_, key));
            continue;
        }
        // Bytes that CP932 text cannot show exactly go back as they came, unless the text was edited.
        QString text = textOf(*windows_, key);
        bool asRead = i < settingsTextsAsRead_.size() && settingsTextsAsRead_[i].first == text;
        qav::writeSetting(file, key, asRead ? settingsTextsAsRead_[i].second : toCp932(text));
    }
}

bool TForm1::FormClose() {
    try {
        SaveSettings();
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
    // The close box, like Exit, stops an open first: it would otherwise go on in a window that is gone.
    if (opening_) Stop();
    if (keptPagesAllowClose() && FormClose())
        event->accept();
    else
        event->ignore();
}
