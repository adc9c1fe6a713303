#pragma once
// What the window tests share: a fresh set of windows over a scripted platform, and test files.
#include <QAction>
#include <QDialog>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>

#include "image/picture.h"
#include "scripted_platform.h"
#include "shell/application.h"

qav::Picture gradient(int width, int height, qav::PixelFormat format = qav::PixelFormat::Bit24);
void writeBmpFile(const QString& path, const qav::Picture& picture);
// A small JPEG made with libjpeg's compressor: colour or greyscale.
void writeJpegFile(const QString& path, int width, int height, bool grey);

// The page count pdfinfo reports; -1 when there is no readable PDF.
int pdfPages(const QString& path);

// A window's control by its object name, found as a person finds it on the window rather than
// through the window's insides; a name the window lacks stops the run.
template <class T>
T* control(QObject& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (!found) qFatal("%s has no %s named %s", qPrintable(window.objectName()), T::staticMetaObject.className(), name);
    return found;
}

// Types text as a keyboard would: a key pressed and released for each character (or surrogate pair).
void typeText(QWidget* widget, const QString& text);

// Shows a window modally, as the program does, and lets gesture act in it once it is up. A window that
// does not close by itself is shut after two seconds and *stuck is set.
int execWith(QDialog* dialog, const std::function<void()>& gesture, bool* stuck);

struct GuiFixture {
    std::unique_ptr<ScriptedPlatformScope> scope;
    ScriptedPlatform* scripted = nullptr;
    std::unique_ptr<Windows> windows;
    QTemporaryDir dir;
    TForm1* form = nullptr;

    // Each test has its own configuration folder ($XDG_CONFIG_HOME), so no test reads or writes the
    // user's settings file; `settings` is put there as the settings file before the windows start.
    std::unique_ptr<QTemporaryDir> configHome;
    QString settingsPath() const;

    // Chooses a command of the main window (a menu item) by its name.
    void choose(const char* command) { control<QAction>(*form, command)->trigger(); }

    QString file(const QString& name) const { return dir.filePath(name); }
    void setUp(const std::optional<QByteArray>& settings = std::nullopt);  // call from init()
    void startWindows();  // the windows of a new run, over the same configuration folder
    void tearDown();      // call from cleanup()
};
