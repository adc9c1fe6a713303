// The main window's file commands: open, drop, save.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QProgressBar>
#include <QScopeGuard>
#include <QUrl>

#include <chrono>

#include "image/codecs/bmp.h"
#include "image/codecs/image_file.h"
#include "image/codecs/jpeg.h"
#include "image/error.h"
#include "image/path_rules.h"
#include "platform/platform.h"
#include "platform/text_codec.h"
#include "settings/settings_binding.h"
#include "shell/application.h"
#include "shell/main_form.h"
#include "ui_main.h"

namespace {
const QString kOpenFilter = QStringLiteral(
    "すべてのファイル (*.jpg;*.jpeg;*.bmp;*.png;*.tif;*.tiff;*)|*.jpg;*.jpeg;*.bmp;*.png;*.tif;*.tiff|"
    "JPEG イメージファイル (*.jpg)|*.jpg|JPEG イメージファイル (*.jpeg)|*.jpeg|ビットマップ (*.bmp)|*.bmp|"
    "PNG イメージファイル (*.png)|*.png|TIFF イメージファイル (*.tif;*.tiff)|*.tif;*.tiff");
// BMP first, the default; the chosen type or the typed extension decides what is written.
const QString kSaveFilter = QStringLiteral(
    "ビットマップ (*.bmp)|*.bmp|PNG イメージファイル (*.png)|*.png|JPEG イメージファイル (*.jpg)|*.jpg;*.jpeg|"
    "TIFF イメージファイル (*.tif)|*.tif;*.tiff");
}  // namespace

void TForm1::Open1Click() {
    auto path = platform().openFileDialog(this, kOpenFilter);
    if (path && changedPictureMayGo()) OpenImageFile(*path);
}

void TForm1::SaveAs1Click() { SaveImageAs(); }

void TForm1::NextPage1Click() { openPage(document_.page() + 1); }

void TForm1::PrevPage1Click() { openPage(document_.page() - 1); }

void TForm1::openPage(int page) {
    // A file not read (yet) counts as one page, the one asked for: there is no other to go to.
    if (page < 0 || page >= document_.pageCount()) {
        platform().beep();
        return;
    }
    if (changedPictureMayGo()) OpenImageFile(fromNativePath(document_.CurrentFileName()), page);
}

namespace {

// A long open shows its progress on the bar and processes window messages now and then, so Stop
// and Esc reach it; the bar is given back as it was (an open may run inside a long operation).
class OpenProgress {
public:
    OpenProgress(TForm1& form, QProgressBar& bar)
        : form_(form), bar_(bar), oldMax_(bar_.maximum()), oldValue_(bar_.value()) {
        form_.setRunning(true);
        options_.progress = [this](std::uint64_t done, std::uint64_t total) { return report(done, total); };
    }
    ~OpenProgress() {
        bar_.setMaximum(oldMax_);
        bar_.setValue(oldValue_);
    }
    const qav::ReadOptions& options() const { return options_; }

private:
    bool report(std::uint64_t done, std::uint64_t total) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= next_) {
            constexpr int kSteps = 1000;
            if (bar_.maximum() != kSteps) bar_.setMaximum(kSteps);
            form_.setProgress(total ? int(std::min(done, total) * std::uint64_t(kSteps) / total) : 0);
            form_.processMessages();
            next_ = std::chrono::steady_clock::now() + form_.messageInterval();
        }
        return form_.running();
    }

    TForm1& form_;
    QProgressBar& bar_;
    const int oldMax_, oldValue_;
    std::chrono::steady_clock::time_point next_{};
    qav::ReadOptions options_;
};

}  // namespace

void TForm1::OpenImageFile(const QString& name, int page) {
    document_.setCurrentFileName(toNativePath(name));
    setWindowTitle(captionPrefix() + name);
    openStopped_ = false;
    std::optional<qav::OpenedPicture> opened;
    {
        opening_ = true;
        auto endOpening = qScopeGuard([this] { opening_ = false; });
        OpenProgress progress(*this, *ui->ProgressBar1);
        try {
            qav::ReadOptions options = progress.options();
            options.page = page;
            opened = qav::readPictureFile(toNativePath(name), options);
        } catch (const qav::Stopped&) {
            openStopped_ = true;  // the picture shown stays as it was; the status says "Stop!"
            return;
        }
    }
    if (!opened) return;  // neither a picture file's first bytes nor a picture file's name: nothing is read
    endColourPreview();
    document_.setOpenedPicture(std::move(opened->picture), opened->page, opened->pageCount);
    setStatus(QString::fromStdString(opened->statusText));
    UpdateImageSize();
    rememberFile(toNativePath(name));
    if (!opened->damage.empty())
        platform().messageBox(this,
                              QString::fromStdString(qav::damagedButShownText(toNativePath(name), opened->damage)),
                              kApplicationTitle, QMessageBox::Ok, QMessageBox::Warning);
}

void TForm1::WMDropFiles(const QStringList& paths) {
    if (paths.isEmpty() || !changedPictureMayGo()) return;
    for (const QString& path : paths) {
        // A dropped file that cannot be read is passed over without a message.
        try {
            setStatus(path);
            OpenImageFile(path);
        } catch (...) {
        }
        if (openStopped_) break;  // Stop ends the whole drop
    }
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    if (!mayRun(WhileOpening::Refuse)) {
        event->ignore();
        return;
    }
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    event->acceptProposedAction();
    WMDropFiles(paths);
}

bool TForm1::changedPictureMayGo() {
    const bool askToSave = !settings_ || settings_->askToSave();
    if (!askToSave || !document_.changed() || WorkingImage().empty()) return true;
    switch (platform().messageBox(this, QStringLiteral("The picture has changed. Save it first?"), kApplicationTitle,
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Question)) {
        case QMessageBox::Yes: {
            bool saved = false;
            guarded(this, [&] { saved = SaveImageAs(); });
            return saved;  // a failed save was shown; a cancelled one keeps the picture too
        }
        case QMessageBox::No: return true;
        default: return false;
    }
}

bool TForm1::SaveImageAs() {
    const std::string& current = document_.CurrentFileName();
    Platform::SaveRequest request{fromNativePath(qav::folderPartOf(current)),
                                  fromNativePath(qav::proposedSaveName(current)), kSaveFilter, QStringLiteral("BMP")};
    if (WorkingImage().empty()) {
        // The dialog still opens, but nothing is written, and no overwrite question comes first.
        if (platform().saveFileDialog(this, request)) throw qav::Error(qav::kNoPictureToSave);
        return false;
    }
    auto chosen =
        askSavePath(this, request, QStringLiteral("Over write OK ?"), QStringLiteral("Select"), QMessageBox::Yes);
    if (!chosen) return false;
    const std::string path = toNativePath(*chosen);
    const int quality = settings_ ? settings_->jpegQuality() : qav::kDefaultJpegQuality;
    const qav::WriteNote note = qav::savePictureFile(WorkingImage(), path, qav::saveFormatFor(path), quality);
    document_.markSaved();
    setStatus(QStringLiteral("Save Complete!"));
    rememberFile(path);
    if (note)
        platform().messageBox(this, QString::fromStdString(*note), kApplicationTitle, QMessageBox::Ok,
                              QMessageBox::Information);
    return true;
}
