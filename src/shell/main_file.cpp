// The main window's file commands: open, drop, save.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include "image/bmp.h"
#include "image/image_file.h"
#include "image/path_rules.h"
#include "platform/platform.h"
#include "platform/text_codec.h"
#include "shell/main_form.h"

namespace {
const QString kOpenFilter = QStringLiteral(
    "すべてのファイル (*.jpg;*.jpeg;*.bmp;*)|*.jpg;*.jpeg;*.bmp|JPEG イメージファイル (*.jpg)|*.jpg|"
    "JPEG イメージファイル (*.jpeg)|*.jpeg|ビットマップ (*.bmp)|*.bmp");
const QString kSaveFilter = QStringLiteral("ビットマップ (*.bmp)|*.bmp");
}  // namespace

void TForm1::Open1Click() {
    if (auto path = platform().openFileDialog(this, kOpenFilter)) OpenImageFile(*path);
}

void TForm1::SaveAs1Click() { SaveImageAs(); }

void TForm1::OpenImageFile(const QString& name) {
    CurrentFileName = name;
    setWindowTitle(captionPrefix() + CurrentFileName);
    auto opened = qav::readPictureFile(toNativePath(name));
    if (!opened) return;  // not one of the six extensions: nothing is read
    WorkingImage() = std::move(opened->picture);
    setStatus(QString::fromStdString(opened->statusText));
    UpdateImageSize();
}

void TForm1::WMDropFiles(const QStringList& paths) {
    for (const QString& path : paths) {
        // A dropped file that cannot be read is passed over without a message.
        try {
            setStatus(path);
            OpenImageFile(path);
        } catch (...) {
        }
    }
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    event->acceptProposedAction();
    WMDropFiles(paths);
}

void TForm1::SaveImageAs() {
    std::string current = toNativePath(CurrentFileName);
    Platform::SaveRequest request{fromNativePath(qav::folderPartOf(current)),
                                  fromNativePath(qav::proposedSaveName(current)), kSaveFilter,
                                  QStringLiteral("BMP")};
    auto chosen = askSavePath(this, request, QStringLiteral("Over write OK ?"), QStringLiteral("Select"),
                              QMessageBox::Yes);
    if (!chosen) return;
    qav::saveBmpFile(WorkingImage(), toNativePath(*chosen));
    setStatus(QStringLiteral("Save Complete!"));
}
