// The File menu's recent pictures: the last ones opened or saved, kept in the settings file.
#include <QAction>
#include <QFileInfo>
#include <QMenu>

#include "platform/text_codec.h"
#include "settings/settings_keys.h"
#include "shell/main_form.h"
#include "ui_main.h"

void TForm1::connectRecentFiles() {
    connectCommand(ui->Recent1, &QMenu::triggered,
                   [](TForm1* form, QAction* item) { form->openRecentFile(item->data().toString()); });
    fillRecentMenu();
}

void TForm1::setRecentFiles(std::vector<std::string> files) {
    recentFiles_ = std::move(files);
    fillRecentMenu();
}

void TForm1::rememberFile(const std::string& path) {
    qav::addRecentFile(recentFiles_, path);
    fillRecentMenu();
}

void TForm1::fillRecentMenu() {
    // The menu may be rebuilt from one of its own items: the old items leave the menu at once and
    // are deleted once that has returned.
    for (QAction* old : ui->Recent1->actions()) {
        ui->Recent1->removeAction(old);
        old->setParent(nullptr);
        old->deleteLater();
    }
    int n = 0;
    for (const std::string& file : recentFiles_) {
        const QString path = fromNativePath(file);
        QString shown = path;
        shown.replace(QLatin1Char('&'), QLatin1String("&&"));  // a "&" in a name is no menu key
        QAction* item = ui->Recent1->addAction(QStringLiteral("&%1 %2").arg(QString::number(++n), shown));
        item->setObjectName(QStringLiteral("RecentFile%1").arg(n));
        item->setData(path);
    }
    ui->Recent1->menuAction()->setEnabled(!recentFiles_.empty());
}

// Opens as Open does, with its question and message; a file that has gone since also leaves the list.
void TForm1::openRecentFile(const QString& path) {
    if (!changedPictureMayGo()) return;
    try {
        OpenImageFile(path);
    } catch (...) {
        if (!QFileInfo::exists(path)) {
            std::erase(recentFiles_, toNativePath(path));
            fillRecentMenu();
        }
        throw;
    }
}
