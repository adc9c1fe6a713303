#pragma once
// The platform on a real desktop: Qt's dialogs, message boxes, clipboard and a small help viewer.
#include "platform/platform.h"

class QtPlatform : public Platform {
public:
    std::optional<QString> openFileDialog(QWidget* parent, const QString& filter,
                                          const QString& defaultSuffix = QString()) override;
    std::optional<QString> saveFileDialog(QWidget* parent, const SaveRequest& request) override;
    QMessageBox::StandardButton messageBox(QWidget* parent, const QString& text, const QString& caption,
                                           QMessageBox::StandardButtons buttons, QMessageBox::Icon icon) override;
    void showError(QWidget* parent, const QString& message) override;
    void beep() override;
    void showHelp(QWidget* parent, const QString& helpFile) override;
    int showModal(QDialog* dialog) override;
    bool setClipboardImage(const QImage& image) override;
    std::optional<QImage> clipboardImage() override;
    bool fontDialog(QWidget* parent, PrintFont& font) override;
};

// "Title|*.a;*.b|..." as Qt's name filters ("Title (*.a *.b)").
QStringList qtNameFilters(const QString& filter);
