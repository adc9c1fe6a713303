#pragma once
// TForm1, the main window: the picture, the commands, the status bar and the viewer's state.
#include <QMainWindow>
#include <QString>
#include <memory>

#include "image/operation.h"
#include "image/picture.h"
#include "platform/platform.h"
#include "ui_main.h"

class QLabel;
struct Windows;

class TForm1 : public QMainWindow, public qav::OperationHost {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    void setWindows(Windows* windows) { windows_ = windows; }

    // The form's controls by their names (ui.Button1, ui.Image1, ui.ComboBox1 ...).
    Ui::TForm1 ui;

    // Viewer state: lives for the whole run.
    int ToolMode = qav::kToolSpuit;
    int Running = 0;
    bool HandDragging = false;
    bool BoxDragging = false;
    int HandAnchorX = 0, HandAnchorY = 0;
    int BoxX1 = 0, BoxY1 = 0, BoxX2 = 0, BoxY2 = 0;
    int DispPercent = 0;
    QString CurrentFileName;

    qav::Picture& WorkingImage();
    qav::Picture UndoImage;  // held for Image2, which never shows it

    QString statusText() const;
    void setStatus(const QString& text);
    static QString captionPrefix();

    // Shared routines.
    void StoreUndo();
    void UpdateImageSize();
    void OpenImageFile(const QString& name);
    void SaveImageAs();
    void WMDropFiles(const QStringList& paths);
    // The region a per-pixel command works on: the box in picture coordinates in Box mode, else the
    // whole picture.
    qav::OperationRegion currentRegion();
    void Stop();

    // Handlers.
    void FormShow();
    void Open1Click();
    void SaveAs1Click();
    void UNDOZ1Click();
    void Stop1Click();
    void Button4Click();
    void HELP1Click();
    void SetupS1Click();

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

    // Colour change (main_edit.cpp).
    void DoColorChange();

    // Clipboard and information (main_edit.cpp).
    void Copy1Click();
    void Paste1Click();
    void Information1Click();

    // The long-operation host.
    qav::Picture& workingImage() override { return WorkingImage(); }
    void storeUndo() override { StoreUndo(); }
    void setRunning(bool running) override { Running = running ? 1 : 0; }
    bool running() const override { return Running != 0; }
    void setProgressMax(int max) override;
    void setProgress(int position) override;
    bool keepPictureVisible() const override;
    void setPictureVisible(bool visible) override;
    void processMessages() override;
    void setStatusText(const std::string& text) override;

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Shorthand for connectGuarded(sender, signal, this, handler).
    template <typename Sender, typename Signal, typename Handler>
    void connectCommand(Sender* sender, Signal signal, Handler handler) {
        connectGuarded(sender, signal, this, handler);
    }
    void connectCommands();
    void connectViewing();
    void chooseTool(int toolMode);
    void placeBoxFrame();
    void FormCreate();

    Windows* windows_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    bool shown_ = false;
};
