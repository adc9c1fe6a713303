#pragma once
// Everything that waits for a person or reaches the desktop (dialogs, message boxes, our own windows
// shown modally, the beep, help, the clipboard) goes through this one interface, so that every command
// can be driven by a test that queues the answers. Files are read and written by the core.
#include <QImage>
#include <QMessageBox>
#include <QObject>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "platform/print_font.h"

class QWidget;
class QDialog;

class Platform {
public:
    virtual ~Platform() = default;

    // A file-open dialog. filter is in the form "Title|*.a;*.b|Title|*.c"; the first entry is chosen.
    // defaultSuffix, when given, is appended to a typed name that has no extension.
    virtual std::optional<QString> openFileDialog(QWidget* parent, const QString& filter,
                                                  const QString& defaultSuffix = QString()) = 0;

    struct SaveRequest {
        QString folder;         // empty: the dialog's own default folder
        QString fileName;       // proposed name
        QString filter;         // as for openFileDialog
        QString defaultSuffix;  // appended when the chosen name has no extension (another type chosen
                                // in the dialog appends that type's extension instead)
    };
    virtual std::optional<QString> saveFileDialog(QWidget* parent, const SaveRequest& request) = 0;

    // A modal message box; returns the button pressed.
    virtual QMessageBox::StandardButton messageBox(QWidget* parent, const QString& text, const QString& caption,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::Icon icon = QMessageBox::Question) = 0;

    // The box that shows an error a command did not handle itself; the program goes on.
    virtual void showError(QWidget* parent, const QString& message) = 0;

    virtual void beep() = 0;

    // Shows the help file at its contents; a missing file is reported by the viewer.
    virtual void showHelp(QWidget* parent, const QString& helpFile) = 0;

    // Shows one of the program's own windows modally; returns its result code.
    virtual int showModal(QDialog* dialog) = 0;

    // The system clipboard. Putting a picture there reports whether it worked.
    virtual bool setClipboardImage(const QImage& image) = 0;
    virtual std::optional<QImage> clipboardImage() = 0;  // nothing when it holds no picture

    // The font dialog: face, size, style and colour; OK writes the choice into font.
    virtual bool fontDialog(QWidget* parent, PrintFont& font) = 0;
};

// The platform in use: the Qt one unless a test has installed its own.
Platform& platform();
// Installs a platform (tests); the previous one is returned so it can be put back.
std::unique_ptr<Platform> setPlatform(std::unique_ptr<Platform> replacement);

// Shows the save dialog until the person chooses a new name or agrees to replace the file there:
// question/caption is asked with the buttons proceed and its opposite (Yes/No or OK/Cancel); the
// opposite shows the dialog again with the name chosen. Nothing when the dialog is cancelled.
std::optional<QString> askSavePath(QWidget* parent, Platform::SaveRequest request, const QString& question,
                                   const QString& caption, QMessageBox::StandardButton proceed);

// Shows an error a command raised in the error box (nullptr: an error of unknown kind).
void showCommandError(QWidget* parent, const std::exception* error);

template <typename Fn>
void guarded(QWidget* parent, Fn&& command) {
    try {
        command();
    } catch (const std::exception& e) {
        showCommandError(parent, &e);
    } catch (...) {
        showCommandError(parent, nullptr);
    }
}

// Calls a handler with the signal's arguments when it takes them, and with none when it does not.
// The choice is made in a function of its own: clang 14 does not discard an "if constexpr" branch
// in a lambda nested in a generic lambda, and then finds no matching call in it.
template <typename Receiver, typename Handler, typename... Args>
void invokeHandler(Receiver* receiver, const Handler& handler, const Args&... args) {
    if constexpr (std::is_invocable_v<const Handler&, Receiver*, const Args&...>)
        std::invoke(handler, receiver, args...);
    else
        std::invoke(handler, receiver);
}

// Connects a signal to a handler of a window that runs inside the guard. The handler is a member
// function (or a callable taking the window first); it gets the signal's arguments when it takes
// them, and none when it does not (a button's clicked(bool) reaching Open1Click()).
template <typename Sender, typename Signal, typename Receiver, typename Handler>
QMetaObject::Connection connectGuarded(Sender* sender, Signal signal, Receiver* receiver, Handler handler) {
    return QObject::connect(sender, signal, receiver, [receiver, handler](const auto&... args) {
        guarded(receiver, [&] { invokeHandler(receiver, handler, args...); });
    });
}
