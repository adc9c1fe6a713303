#pragma once
// TForm1, the main window: the picture, the commands, the status bar and the viewer's state.
#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "image/document.h"
#include "image/operation.h"
#include "image/picture.h"
#include "platform/platform.h"
#include "print/document_folder.h"
#include "print/print_session.h"

class QLabel;
class QWheelEvent;
class QToolButton;
struct Windows;
namespace qav {
class SettingsBinding;
}

namespace Ui {
class TForm1;
}

class TForm1 : public QMainWindow, public qav::OperationHost, public PrintProgress {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    void setWindows(Windows* windows);

    // The picture, its undo copy, the file, the tool and the box.
    qav::Document& document() override { return document_; }
    qav::Picture& WorkingImage() { return document_.WorkingImage(); }

    // A drag on the picture with the Hand or the Box tool: the button went down there and has not
    // come up; the Hand's anchor is the last pointer position, in display coordinates.
    struct PointerState {
        bool HandDragging = false;
        bool BoxDragging = false;
        int HandAnchorX = 0, HandAnchorY = 0;
    };
    const PointerState& pointer() const { return pointer_; }
    // The display zoom in percent; 0 until the first show.
    int DispPercent() const { return document_.DispPercent(); }

    QString statusText() const;
    void setStatus(const QString& text) override;
    static QString captionPrefix();

    // Shared routines.
    void UpdateImageSize();
    // page: which page of a file of several pages, from 0.
    void OpenImageFile(const QString& name, int page = 0);
    // Save As; true when the picture was written.
    bool SaveImageAs();
    // Asked before the picture on show is closed or replaced (Exit, the close box, Open, a recent
    // file, another page, a drop): a changed picture is saved first (Yes), given up (No) or kept
    // (Cancel). True to go on.
    bool changedPictureMayGo();
    void WMDropFiles(const QStringList& paths);
    // The region a per-pixel command works on: the box in picture coordinates in Box mode, else the
    // whole picture.
    qav::OperationRegion currentRegion();
    void Stop();

    // Handlers.
    void FormShow();
    void Open1Click();
    void SaveAs1Click();
    // The next or previous page of the current file, opened as Open does; a beep where there is none.
    void NextPage1Click();
    void PrevPage1Click();
    void UNDOZ1Click();
    void Stop1Click();
    void Exit1Click();
    void Button4Click();
    void HELP1Click();
    void SetupS1Click();

    // The settings file, through the settings binding (main_settings.cpp). SaveSettings throws
    // qav::IniWriteError; FormClose says whether the window may close.
    void LoadSettings();
    void SaveSettings(const std::string& location);
    bool FormClose();

    // The recent pictures, newest first (main_recent.cpp); the File menu's "Recent Files" lists them.
    const std::vector<std::string>& recentFiles() const { return recentFiles_; }
    void setRecentFiles(std::vector<std::string> files);
    void rememberFile(const std::string& path);
    void openRecentFile(const QString& path);

    // Viewing (main_view.cpp).
    void ComboBox1Change();
    void ShowBoxText();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void spuitS1Click();
    void Hand1Click();
    void Box1Click();
    void Image1MouseDown(int X, int Y);
    void Image1MouseMove(int X, int Y);
    void Image1MouseUp(int X, int Y);
    void Shape2MouseDown();
    void Label3Click();
    // Zoom from the keyboard (Ctrl+plus, Ctrl+minus, Ctrl+0) and the wheel over the picture area.
    void ZoomIn1Click();
    void ZoomOut1Click();
    void ZoomReset1Click();
    void ScrollBox1Wheel(QWheelEvent* event);

    // Colour change (main_edit.cpp).
    void DoColorChange();

    // Clipboard and information (main_edit.cpp).
    void Copy1Click();
    void Paste1Click();
    void Information1Click();

    // Printing, through the print session (main_print.cpp).
    void PrintPicture();
    void ShowPrinterSetup();
    void Printcansel1Click();
    void PrintEndE1Click();
    void UpdatePageIndicator() override;
    // At start: pages an earlier run left kept for printing are offered, to keep or discard.
    void offerLeftPages(std::vector<std::unique_ptr<qav::print::DocumentFolder>> left);

    // Ending from outside (main_session.cpp). endWithoutQuestions stops what runs, leaves the kept
    // pages for the next start and saves the settings, asking nothing; the window then closes
    // without a question. commitSession answers the session manager's request to save: with
    // mayAsk, the window closes as Exit closes it; false when the person chose to stay.
    void endWithoutQuestions();
    bool commitSession(bool mayAsk);
    // Grey, invert, colour depth, trimming and level (main_adjust.cpp).
    void GrayG1Click();
    void gray3059111Click();
    void Invert1Click();
    void N24bit1Click();
    void N16bit61Click();
    void N15bit51Click();
    void N8bit1Click();
    void N4bit1Click();
    void N1bit11Click();
    void m1Click();
    void Triming1Click();
    void ddd1Click();

    // The long-operation host (and document() above).
    bool undoBesideRun() override { return true; }
    void setRunning(bool running) override {
        if (running) endColourPreview();
        running_ = running;
    }
    bool running() const override { return running_; }
    void setProgressMax(int max) override;
    void setProgress(int position) override;
    bool keepPictureVisible() const override;
    void setPictureVisible(bool visible) override;
    void processMessages() override;
    void setStatusText(const std::string& text) override;
    std::chrono::milliseconds messageInterval() const override;
    void showRows(int first, int last) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    // Whether a picture is being opened: its reader processes window messages as it goes.
    bool opening() const { return opening_; }

private:
    // The form's controls by their names (ui->Button1, ui->Image1, ui->ComboBox1 ...), known only to
    // the window's own files. Other windows and tests reach them through accessors, or find them by
    // name as a person does.
    std::unique_ptr<Ui::TForm1> ui;

    // While a picture is being opened only Stop (and Esc) and Exit act. Every other command is
    // refused with a beep, so that none of them works on the picture about to be replaced or shows
    // it under the new file's name; the moves and the release of a pointer gesture are ignored
    // without one (its press has beeped).
    enum class WhileOpening { Refuse, Act, Ignore };
    bool mayRun(WhileOpening rule);
    void refuseWhileOpening();

    // Connects a command's signal to its handler, inside the error guard and behind the rule above.
    template <typename Sender, typename Signal, typename Handler>
    void connectCommand(Sender* sender, Signal signal, Handler handler, WhileOpening rule = WhileOpening::Refuse) {
        connectGuarded(sender, signal, this, [handler, rule](TForm1* form, const auto&... args) {
            if (form->mayRun(rule)) invokeHandler(form, handler, args...);
        });
    }
    void connectCommands();
    void connectViewing();
    void connectRecentFiles();
    void fillRecentMenu();
    void connectPrinting();
    void connectAdjustments();
    void changeDepth(qav::PixelFormat format, const QString& completionText);
    QToolButton* toolButton(int toolMode) const;  // SpeedButton1..3 by ToolMode
    void chooseTool(int toolMode);
    void placeBoxFrame();
    void fitScrollBoxContents();
    // Sets the zoom box's text to a zoom, so its rules run, keeping the picture point at `anchor` (a
    // position in the scroll box's visible area) where it is.
    void zoomKeeping(int percent, QPoint anchor);
    void stepZoom(int notches, QPoint anchor);
    QPoint visibleCentre() const;
    void FormCreate();
    // The colour-change window's preview is drawn over the view; any command that changes the picture
    // ends it first.
    void connectColourPreview();
    void endColourPreview();

    qav::Document document_;
    PointerState pointer_;
    // Set as a long command or an open starts and cleared by Stop; a run ends at its next look.
    bool running_ = false;
    Windows* windows_ = nullptr;
    // Both come with the other windows (setWindows).
    std::unique_ptr<PrintSession> print_;
    std::unique_ptr<qav::SettingsBinding> settings_;
    bool endingWithoutQuestions_ = false;
    QLabel* statusLabel_ = nullptr;
    bool shown_ = false;
    bool openStopped_ = false;  // the last OpenImageFile was stopped by the person
    bool opening_ = false;
    QString zoomText_;  // the zoom box's text that DispPercent was taken from
    std::vector<std::string> recentFiles_;
    std::int64_t zoomWheelRest_ = 0;  // a Ctrl+wheel turn smaller than a notch so far (fine-grained wheels)
    void openPage(int page);
};

// The settings file bound to the windows (main_settings.cpp).
std::unique_ptr<qav::SettingsBinding> bindSettings(const Windows& windows);
