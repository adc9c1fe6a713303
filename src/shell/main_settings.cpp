// The main window's settings: the settings binding reaches the windows through their own accessors.
#include <QCloseEvent>

#include "settings/settings_binding.h"
#include "settings/settings_file.h"
#include "shell/application.h"
#include "shell/main_form.h"

namespace {

// Holds only a reference to the set of windows, which must outlive it; settings() gathers the
// windows' values into one WindowSettings and setSettings() hands each back to the window it came
// from.
class WindowsSettings final : public qav::SettingsWindows {
public:
    explicit WindowsSettings(const Windows& windows) : w_(windows) {}

    qav::WindowSettings settings() const override {
        qav::WindowSettings s;
        // frameGeometry includes the window frame, so the outer rectangle is what gets stored, and
        // placeWindow receives it again on load.
        const QRect outer = w_.Form1->frameGeometry();
        s.bounds = {outer.left(), outer.top(), outer.width(), outer.height()};
        s.table = w_.Form2->table();
        s.moreOpen = w_.Form2->moreOpen();
        s.tolerance = w_.Form2->tolerance();
        s.upDowns = w_.Form3->upDownPositions();
        s.title = w_.Form3->titleText();
        s.titleFont = w_.Form3->prnFont();
        s.textFont = w_.Form6->editFont();
        s.lineGap = w_.Form6->lineGapText();
        s.recentFiles = w_.Form1->recentFiles();
        return s;
    }

    void setSettings(const qav::WindowSettings& s) override {
        placeWindow(*w_.Form1, s.bounds);
        w_.Form2->setTable(s.table);
        w_.Form3->setUpDownPositions(s.upDowns);
        w_.Form3->setTitleText(s.title);
        w_.Form3->setPrnFont(s.titleFont);
        w_.Form6->setEditFont(s.textFont);
        w_.Form6->setLineGapText(s.lineGap);
        w_.Form2->setMoreOpen(s.moreOpen);
        w_.Form2->setTolerance(s.tolerance);
        w_.Form1->setRecentFiles(s.recentFiles);
    }

private:
    const Windows& w_;
};

}  // namespace

// The binding owns the WindowsSettings object, which in turn still refers to the caller's windows.
std::unique_ptr<qav::SettingsBinding> bindSettings(const Windows& windows) {
    return std::make_unique<qav::SettingsBinding>(std::make_unique<WindowsSettings>(windows));
}

void TForm1::LoadSettings() {
    // Without a binding there is nothing to load; otherwise the load runs through guarded for this
    // window.
    if (!settings_) return;
    guarded(this, [this] { settings_->load(settingsFileLocation()); });
}

void TForm1::SaveSettings(const std::string& location) { settings_->save(location); }

// With no binding the close may go on; otherwise saveOnClose's answer decides.
bool TForm1::FormClose() { return !settings_ || settings_->saveOnClose(this, settingsFileLocation()); }

void TForm1::closeEvent(QCloseEvent* event) {
    if (endingWithoutQuestions_) {  // a signal or the session's end: all is saved already
        event->accept();
        return;
    }
    // The close box, like Exit, stops an open first: it would otherwise go on in a window that is gone.
    if (opening_) Stop();
    // The questions are asked in turn and the first refusal ends them: the changed picture may be
    // dropped, the print session lets go (or there is none), then the settings are saved; a
    // refusal ignores the event and keeps the window open.
    if (changedPictureMayGo() && (!print_ || print_->mayClose()) && FormClose())
        event->accept();
    else
        event->ignore();
}
