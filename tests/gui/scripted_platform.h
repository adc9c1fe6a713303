#pragma once
// A platform for tests: dialogs and message boxes take their answers from queues, and everything the
// program shows is recorded.
#include <QDialog>
#include <QStringList>
#include <deque>
#include <functional>

#include "platform/platform.h"
#include "print/qt_printer.h"

// The printer of the tests: a PDF file (named through the scripted save dialog), a count of the
// setup dialogs, and what the person chooses in them (onSetup, on the printer's settings).
class ScriptedPrinter : public QtPrinter {
public:
    ScriptedPrinter() : QtPrinter(Output::Pdf) {}
    int setups = 0;
    std::function<void(QPrinter&)> onSetup;
    void setup(QWidget*) override {
        ++setups;
        if (onSetup) onSetup(device());
    }
};

class ScriptedPlatform : public Platform {
public:
    // Answers, taken in order; an empty queue answers "cancel" (or No).
    std::deque<std::optional<QString>> openAnswers;
    std::deque<std::optional<QString>> saveAnswers;
    std::deque<QMessageBox::StandardButton> messageAnswers;

    // What the program asked for or showed.
    QStringList openFilters;
    std::vector<SaveRequest> saveRequests;
    QStringList messages;  // "caption|text" of each message box
    QStringList errors;
    QStringList helpFiles;
    QStringList modalWindows;  // object names of windows shown modally
    int beeps = 0;
    // The clipboard: a picture, or nothing (text only).
    std::optional<QImage> clipboard;
    bool clipboardFails = false;

    QStringList openSuffixes;  // the default extension each open dialog was given
    std::optional<QString> openFileDialog(QWidget*, const QString& filter, const QString& defaultSuffix) override;
    std::optional<QString> saveFileDialog(QWidget*, const SaveRequest& request) override;
    QMessageBox::StandardButton messageBox(QWidget*, const QString& text, const QString& caption,
                                           QMessageBox::StandardButtons buttons, QMessageBox::Icon) override;
    void showError(QWidget*, const QString& message) override { errors << message; }
    void beep() override { ++beeps; }
    void showHelp(QWidget*, const QString& helpFile) override { helpFiles << helpFile; }
    int showModal(QDialog* dialog) override {
        modalWindows << dialog->objectName();
        return onModal ? onModal(dialog) : int(QDialog::Rejected);
    }
    // What the person does in a modal window of ours; by default it is closed at once.
    std::function<int(QDialog*)> onModal;
    bool setClipboardImage(const QImage& image) override {
        if (clipboardFails || image.isNull()) return false;
        clipboard = image;
        return true;
    }
    std::optional<QImage> clipboardImage() override { return clipboard; }

    // The font dialog answers with fontAnswer (nothing: Cancel); the fonts it was opened on are kept.
    std::optional<PrintFont> fontAnswer;
    std::vector<PrintFont> fontRequests;
    bool fontDialog(QWidget*, PrintFont& font) override {
        fontRequests.push_back(font);
        if (fontAnswer) font = *fontAnswer;
        return fontAnswer.has_value();
    }
    // The printer, installed with the platform.
    ScriptedPrinter* scriptedPrinter = nullptr;
};

// Installs a scripted platform and printer for the life of this object.
class ScriptedPlatformScope {
public:
    ScriptedPlatformScope();
    ~ScriptedPlatformScope();
    ScriptedPlatform& operator*() { return *scripted_; }
    ScriptedPlatform* operator->() { return scripted_; }

private:
    ScriptedPlatform* scripted_;
    std::unique_ptr<Platform> previous_;
    std::unique_ptr<Printer> previousPrinter_;
};
