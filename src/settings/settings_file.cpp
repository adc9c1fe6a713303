#include "settings/settings_file.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/text_codec.h"

namespace {

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// A window manager puts its frame round a window only once the window is on the screen, so when the
// stored place is set the frame is not known, and the stored outer bounds go to the inside. At the
// first expose the frame is there: the bounds are set again so that the frame has them. Otherwise
// the window would move by its title bar and grow by its frame at every run.
class FramePlacer : public QObject {
public:
    FramePlacer(QWidget* window, QRect outer) : QObject(window), window_(window), outer_(outer) {
        window->windowHandle()->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose) {
            watched->removeEventFilter(this);
            QMargins frame = window_->windowHandle()->frameMargins();
            if (!frame.isNull()) window_->setGeometry(outer_.marginsRemoved(frame));
            deleteLater();
        }
        return false;
    }

private:
    QWidget* window_;
    QRect outer_;
};

}  // namespace

std::optional<std::string> settingsFileLocation() {
    qav::SettingsLocation where;
    where.executable = toNativePath(QCoreApplication::applicationFilePath());
    where.xdgConfigHome = environment("XDG_CONFIG_HOME");
    where.home = environment("HOME");
    if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_dir)
        where.accountHome = std::string(account->pw_dir);
    where.exists = [](const std::string& path) {
        std::error_code error;
        return std::filesystem::exists(path, error);
    };
    return qav::settingsFilePath(where);
}

void placeWindow(QWidget& window, qav::WindowBounds stored) {
    QSize frame = window.frameGeometry().size() - window.size();
    QSize minimum = window.minimumSize().expandedTo(window.minimumSizeHint()) + frame;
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
    window.move(b.left, b.top);
    window.resize(b.width - frame.width(), b.height - frame.height());
    if (frame == QSize(0, 0) && window.windowHandle())
        new FramePlacer(&window, QRect(b.left, b.top, b.width, b.height));
}
