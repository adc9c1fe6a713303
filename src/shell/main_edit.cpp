// The main window's Edit and information commands that work on the whole picture.
#include "colorchange/color_change.h"
#include "image/error.h"
#include <QApplication>

#include "platform/platform.h"
#include "shell/application.h"
#include "shell/main_form.h"
#include "shell/picture_view.h"
#include "shell/viewer_rules.h"
#include "widgets/widgets.h"

// Before setWindows has run there is no colour-change window, so nothing happens. The table and
// tolerance are read from it on each run.
void TForm1::DoColorChange() {
    if (!windows_) return;
    qav::runColorChange(*this, currentRegion(), windows_->Form2->table(), windows_->Form2->tolerance());
}

qav::OperationRegion TForm1::currentRegion() { return qav::currentRegion(document_); }

void TForm1::Copy1Click() {
    // The failure text is set first and stays if the copy fails; a successful copy overwrites it.
    setStatus(QStringLiteral("Copy no saport!"));
    // The size check comes first, so a picture that does not fit is never converted; what is
    // copied is a 24-bit RGB image.
    if (!qav::fitsOnClipboard(WorkingImage()) ||
        !platform().setClipboardImage(toQImage(WorkingImage(), QImage::Format_RGB888))) {
        platform().messageBox(this, QStringLiteral("Failed to copy image to clipboard!"),
                              QApplication::applicationName(), QMessageBox::Ok, QMessageBox::Warning);
        return;
    }
    setStatus(QStringLiteral("Copy Complete!"));
}

void TForm1::Paste1Click() {
    endColourPreview();
    // The undo copy is taken even when nothing gets pasted.
    document_.StoreUndo();
    bool pasted = false;
    if (auto image = platform().clipboardImage()) {
        try {
            WorkingImage() = pictureFromQImage(*image);
            pasted = true;
        } catch (const std::exception&) {  // too large, or out of memory: the picture stays
        }
    }
    if (!pasted) platform().beep();
    // Whether pasted or kept, the picture ends up 24-bit.
    if (WorkingImage().format() != qav::PixelFormat::Bit24)
        WorkingImage() = qav::convertPicture(WorkingImage(), qav::PixelFormat::Bit24);
    UpdateImageSize();
    setStatus(QStringLiteral("Paste Complete!"));
}

void TForm1::Information1Click() {
    if (!windows_) return;
    // The labels are filled and the window resized before it is centred, so the centring uses its
    // final size.
    windows_->Form4->FormShow();
    centreOnScreen(windows_->Form4.get());
    platform().showModal(windows_->Form4.get());
}
