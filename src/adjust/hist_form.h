#pragma once
// TForm8, the level window: the transfer settings (its controls are their only store), the transfer
// curve, a 150 x 150 preview of the picture and the brightness histogram. It reads the picture and
// never changes it.
#include <QDialog>

#include "adjust/level.h"
#include "image/picture.h"
#include "ui_hist.h"

class CanvasImage;

class TForm8 : public QDialog {
    Q_OBJECT
public:
    explicit TForm8(QWidget* parent = nullptr);

    // The picture the window shows; nullptr (or never set) counts as no picture.
    void setPicture(const qav::Picture* picture) { picture_ = picture; }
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
    Ui::TForm8 ui;
    const qav::Picture& picture() const;
    void placeOnScreen();
    void valueMoved(QScrollBar* bar, QLineEdit* edit);

    const qav::Picture* picture_ = nullptr;
    // The wheel's turn not yet taken as steps; a notch is 120 (finer wheels send parts of one).
    static constexpr int kWheelNotch = 120;
    int wheelTurned_ = 0;
};
