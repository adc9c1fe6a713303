/*
 * Shows the kept pages as a list of icons and removes one on request. FormShow rebuilds the whole
 * list from source_.pages each time it is called. RemovePageButtonClick asks first, then passes a
 * 1-based page number to source_.remove and rebuilds the list. Until setSource is called, the list
 * stays empty and removal does nothing.
 */
#include "print/pages_form.h"

#include <QMessageBox>
#include <QPainter>
#include <QPixmap>

#include "platform/platform.h"
#include "print/page_thumbnail.h"
#include "ui_pages.h"
#include "widgets/widgets.h"

namespace {
constexpr int kThumbnailSide = kPageThumbnailSide;
}

PagesForm::PagesForm(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::PagesForm>()) {
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connectGuarded(ui->RemovePageButton, &QPushButton::clicked, this, &PagesForm::RemovePageButtonClick);
    connect(ui->CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->PageList, &QListWidget::currentRowChanged, this,
            [this](int row) { ui->RemovePageButton->setEnabled(row >= 0); });
}

PagesForm::~PagesForm() = default;

void PagesForm::FormShow() {
    ui->PageList->clear();
    // An unset source gives an empty list instead of a call through an empty std::function.
    const std::vector<std::string> pages = source_.pages ? source_.pages() : std::vector<std::string>();
    const QString count = QString::number(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const QImage thumbnail = keptPageThumbnail(pages[i]);
        // Every icon is the same square, and stays transparent when no thumbnail could be had, so
        // the rows stay aligned.
        QPixmap icon(kThumbnailSide, kThumbnailSide);
        icon.fill(Qt::transparent);
        if (!thumbnail.isNull()) {
            QImage framed = thumbnail;
            // The sheet on a grey ground, so that a white page shows where it ends.
            icon.fill(QColor(200, 200, 200));
            QPainter painter(&icon);
            // This centres the thumbnail in the square: a 113 × 160 page is placed at (23, 0).
            const QPoint at((kThumbnailSide - framed.width()) / 2, (kThumbnailSide - framed.height()) / 2);
            painter.drawImage(at, framed);
        }
        auto* item = new QListWidgetItem(QIcon(icon), QStringLiteral("page %1 of %2").arg(i + 1).arg(count));
        item->setTextAlignment(Qt::AlignHCenter);
        ui->PageList->addItem(item);
    }
    ui->RemovePageButton->setEnabled(ui->PageList->currentRow() >= 0);
}

void PagesForm::RemovePageButtonClick() {
    const int row = ui->PageList->currentRow();
    if (row < 0 || !source_.remove) return;
    const QString question =
        QStringLiteral("Remove page %1 of %2 from the kept pages?").arg(row + 1).arg(ui->PageList->count());
    if (platform().messageBox(this, question, QStringLiteral("Kept pages"), QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::Question) != QMessageBox::Yes)
        return;
    // List rows count from 0 and the source counts from 1, so row 0 removes page 1. If remove
    // throws, the rebuild below is skipped.
    source_.remove(row + 1);
    FormShow();
    if (ui->PageList->count() == 0) accept();  // nothing left to show
}
