// The main window's grey, invert, colour depth, trimming and level commands.
#include <QMessageBox>
#include <QProgressBar>
#include <chrono>

#include "adjust/depth.h"
#include "adjust/filters.h"
#include "adjust/level.h"
#include "adjust/trimming.h"
#include "platform/platform.h"
#include "shell/application.h"
#include "shell/main_form.h"
#include "shell/picture_view.h"
#include "ui_main.h"
#include "widgets/widgets.h"

// Each command goes through connectCommand with its default rule, so it runs inside the error
// guard and is refused with a beep while a picture is being opened.
void TForm1::connectAdjustments() {
    connectCommand(ui->GrayG1, &QAction::triggered, &TForm1::GrayG1Click);
    connectCommand(ui->gray3059111, &QAction::triggered, &TForm1::gray3059111Click);
    connectCommand(ui->Invert1, &QAction::triggered, &TForm1::Invert1Click);
    connectCommand(ui->N24bit1, &QAction::triggered, &TForm1::N24bit1Click);
    connectCommand(ui->N16bit61, &QAction::triggered, &TForm1::N16bit61Click);
    connectCommand(ui->N15bit51, &QAction::triggered, &TForm1::N15bit51Click);
    connectCommand(ui->N8bit1, &QAction::triggered, &TForm1::N8bit1Click);
    connectCommand(ui->N4bit1, &QAction::triggered, &TForm1::N4bit1Click);
    connectCommand(ui->N1bit11, &QAction::triggered, &TForm1::N1bit11Click);
    connectCommand(ui->m1, &QAction::triggered, &TForm1::m1Click);
    connectCommand(ui->Triming1, &QAction::triggered, &TForm1::Triming1Click);
    connectCommand(ui->ddd1, &QAction::triggered, &TForm1::ddd1Click);
}

// These three work on currentRegion: with the Box tool only the box changes, otherwise the whole
// picture does.
void TForm1::GrayG1Click() { qav::runFilter(*this, currentRegion(), qav::Filter::Gray1r1g1b); }
void TForm1::gray3059111Click() { qav::runFilter(*this, currentRegion(), qav::Filter::Gray30r59g11b); }
void TForm1::Invert1Click() { qav::runFilter(*this, currentRegion(), qav::Filter::Invert); }

// The whole picture whatever the tool, with no Stop. A very large picture takes a while, so the bar
// shows how far the conversion is; it is drawn at once, since no window messages are handled while
// the picture is being rebuilt.
void TForm1::changeDepth(qav::PixelFormat format, const QString& completionText) {
    // The colour-change preview is ended first and the undo copy is taken before any row changes,
    // so UNDO brings back the picture as it was before the conversion.
    endColourPreview();
    document_.StoreUndo();
    // The maximum is the row count; setProgressMax raises 0 to 1, so a picture with no rows gets
    // an empty, still bar.
    setProgressMax(WorkingImage().height());
    // The bar is redrawn at most once per messageInterval (15 ms). A conversion lasting 3 seconds
    // draws it about 200 times, however many rows the picture has.
    auto nextDraw = std::chrono::steady_clock::now() + messageInterval();
    const qav::DepthProgress progress = [&](int rowsDone, int) {
        if (std::chrono::steady_clock::now() < nextDraw) return;
        setProgress(rowsDone);
        ui->ProgressBar1->repaint();
        nextDraw = std::chrono::steady_clock::now() + messageInterval();
    };
    try {
        qav::changeColourDepth(WorkingImage(), format, progress);
    } catch (...) {
        setProgress(0);
        throw;
    }
    setProgress(0);
    ui->Image1->update();
    setStatus(completionText);
}

void TForm1::N24bit1Click() { changeDepth(qav::PixelFormat::Bit24, QStringLiteral("24bitColor Complete!")); }
void TForm1::N16bit61Click() { changeDepth(qav::PixelFormat::Bit16, QStringLiteral("16bitColor Complete!")); }
void TForm1::N15bit51Click() { changeDepth(qav::PixelFormat::Bit15, QStringLiteral("15bitColor Complete!")); }
void TForm1::N8bit1Click() { changeDepth(qav::PixelFormat::Bit8, QStringLiteral("8bitColor Complete!")); }
void TForm1::N4bit1Click() { changeDepth(qav::PixelFormat::Bit4, QStringLiteral("4bitColor Complete!")); }
void TForm1::N1bit11Click() { changeDepth(qav::PixelFormat::Bit1, QStringLiteral("1bitColor Complete!")); }
void TForm1::m1Click() { changeDepth(qav::PixelFormat::Device, QStringLiteral("Monochrome Complete!")); }

void TForm1::Triming1Click() {
    // Trimming needs the Box tool; in any other mode a warning is shown and neither the picture
    // nor the undo copy changes.
    if (document_.ToolMode() != qav::kToolBox) {
        platform().messageBox(this, QStringLiteral("Select area!"), QStringLiteral("Error"), QMessageBox::Ok,
                              QMessageBox::Warning);
        return;
    }
    endColourPreview();
    document_.StoreUndo();
    const qav::Document& d = document_;
    // The trimmed picture replaces the working one; the untrimmed one survives only as the undo
    // copy stored above.
    WorkingImage() = qav::trimmedPicture(
        WorkingImage(), qav::trimGeometry(d.BoxX1(), d.BoxY1(), d.BoxX2(), d.BoxY2(), d.DispPercent()));
    // The box is reset to the origin because its old corners belonged to the untrimmed picture.
    // The frame, the box text and the display size are then set from the new picture.
    document_.startBox(0, 0);
    placeBoxFrame();
    ShowBoxText();
    UpdateImageSize();
    setStatus(QStringLiteral("Triming Complete!"));
}

void TForm1::ddd1Click() {
    // Before setWindows has run there is no level window, so the command does nothing.
    if (!windows_) return;
    TForm8* level = windows_->Form8.get();
    // A cancelled dialog leaves the picture untouched. The level window lives for the whole run,
    // so it opens again with the last settings.
    if (platform().showModal(level) != QDialog::Accepted) return;
    // The region is taken after the dialog closes, so it uses the box as it stands at that moment.
    const qav::OperationRegion region = currentRegion();
    qav::runLevel(*this, region, level->settings());
}
