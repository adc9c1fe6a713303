#pragma once
// TForm8, the level window: the transfer settings (its controls are their only store), the transfer
// curve, a 150 x 150 preview of the picture and the brightness histogram. It reads the picture and
// never changes it.
#include <QDialog>
#include <memory>

#include "adjust/level.h"
#include "image/document.h"
#include "image/picture.h"

class CanvasImage;
class QLineEdit;
class QScrollBar;

namespace Ui {
class TForm8;
}

class TForm8 : public QDialog {
    Q_OBJECT
public:
    // The window shows the picture of the main window's document.
    explicit TForm8(const qav::Document& document, QWidget* parent = nullptr);
    ~TForm8() override;

    // L, U, b and k as the read-only edits hold them, and the mode of the radio buttons.
    qav::LevelSettings settings() const;

    void FormShow();
    void ScrollBar1Change();
    void ScrollBar2Change();
    void ScrollBar3Change();
    void ScrollBar4Change();
    void ScrollBar5Change();
    void ScrollBar6Change();
    void RadioButton1Click();
    void RadioButton2Click();
    void Button2Click();  // histgram
    void Button3Click();  // set
    void DrawLevelCurve();
    void DrawLevelPreview();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::TForm8> ui;
    const qav::Picture& picture() const { return document_.WorkingImage(); }
    void placeOnScreen();
    void valueMoved(QScrollBar* bar, QLineEdit* edit);

    const qav::Document& document_;
    // The wheel's turn not yet taken as steps; a notch is 120 (finer wheels send parts of one).
    static constexpr int kWheelNotch = 120;
    int wheelTurned_ = 0;
};
