/*
 * Holds the process-wide Platform, the Qt one made on first use, which setPlatform swaps out. It
 * also shows command errors and runs the save-dialog loop.
 */
#include "platform/platform.h"

#include <QFileInfo>

#include "image/error.h"
#include "platform/qt_platform.h"

namespace {
std::unique_ptr<Platform>& current() {
    // Created on the first call.
    static std::unique_ptr<Platform> instance = std::make_unique<QtPlatform>();
    return instance;
}
}  // namespace

Platform& platform() { return *current(); }

std::unique_ptr<Platform> setPlatform(std::unique_ptr<Platform> replacement) {
    // After the swap, replacement holds the previous platform.
    std::swap(current(), replacement);
    return replacement;
}

void showCommandError(QWidget* parent, const std::exception* error) {
    platform().showError(parent, QString::fromStdString(qav::commandErrorText(error)));
}

std::optional<QString> askSavePath(QWidget* parent, Platform::SaveRequest request, const QString& question,
                                   const QString& caption, QMessageBox::StandardButton proceed) {
    QMessageBox::StandardButton refuse = proceed == QMessageBox::Yes ? QMessageBox::No : QMessageBox::Cancel;
    for (;;) {
        auto chosen = platform().saveFileDialog(parent, request);
        // Returns on a cancelled dialog, a name not yet taken, or agreement to replace.
        if (!chosen || !QFileInfo::exists(*chosen) ||
            platform().messageBox(parent, question, caption, proceed | refuse) == proceed)
            return chosen;
        QFileInfo info(*chosen);
        // Otherwise the dialog opens again on the chosen folder and name.
        request.folder = info.absolutePath();
        request.fileName = info.fileName();
    }
}
