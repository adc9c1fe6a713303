/*
 * Keeps the open print document and hands it to the printer. addPage draws each page into a
 * KeptDocument, created with the printer's page format at the first page. readyToEnd settles the
 * destination and checks the paper, and end hands the pages over and closes the document. settled_
 * and handOverFailed_ record whether the destination must be chosen again; cancel clears both
 * along with the document.
 */
#include "print/print_job.h"

#include <QMessageBox>
#include <QPainter>

#include "image/error.h"
#include "platform/platform.h"
#include "print/cups_job.h"
#include "print/kept_document.h"

namespace {
QString pagesText(int pages) {
    return pages == 1 ? QStringLiteral("1 page") : QString::number(pages) + QStringLiteral(" pages");
}

QString paperName(const QPageLayout& layout) {
    return layout.pageSize().name() +
           (layout.orientation() == QPageLayout::Landscape ? QStringLiteral(" landscape") : QString());
}
}  // namespace

PrintJob::PrintJob() = default;
PrintJob::~PrintJob() = default;

int PrintJob::pageCount() const { return document_ ? document_->pageCount() : 0; }

// Before the first page the printer's current format is used; after that the document keeps its
// own format, even when the printer changes.
PageFormat PrintJob::pageFormat() const { return document_ ? document_->format() : printer().pageFormat(); }

bool PrintJob::settleDestination(QWidget* parent) {
    // A new document, or kept pages whose printer changed: where they go is chosen anew.
    handOverFailed_ = false;
    settled_ = printer().chooseDestination(parent, true);
    return settled_;
}

void PrintJob::addPage(const qav::print::PageLayout& layout, const PageTexts& texts, const qav::Picture& picture) {
    if (ending_) throw qav::Error("The program is ending: the page was not kept for printing.");
    if (!document_) document_ = std::make_unique<KeptDocument>(printer().pageFormat());
    const int before = document_->pageCount();
    try {
        document_->addPage(
            [&](QPainter& painter, QSize surface) { drawPage(painter, surface, layout, picture, texts); });
    } catch (const qav::Error& e) {
        std::string message = "Page " + std::to_string(before + 1) + " could not be kept for printing. " + e.what();
        // If page 3 fails with 2 pages kept, the message ends "The 2 pages kept before it are
        // intact: Print End prints them." If the first page fails, the empty document is dropped,
        // so isOpen turns false and the next page starts a new document.
        if (before > 0)
            message += "\nThe " + pagesText(before).toStdString() + " kept before it " + (before == 1 ? "is" : "are") +
                       " intact: Print End prints " + (before == 1 ? "it" : "them") + ".";
        else
            document_.reset();
        throw qav::Error(message);
    }
}

bool PrintJob::readyToEnd(QWidget* parent) {
    if (!document_) return true;
    if (!settled_) {
        if (!settleDestination(parent)) return false;
    } else if (handOverFailed_ && !printer().chooseDestination(parent, false)) {
        return false;
    }
    const QPageLayout kept = document_->format().layout;
    const QPageLayout now = printer().pageFormat().layout;
    // Only the page size and orientation are compared.
    if (kept.pageSize().isEquivalentTo(now.pageSize()) && kept.orientation() == now.orientation()) return true;
    const QString question = QStringLiteral(
                                 "The kept pages are laid out on %1 paper, but %2 is set for %3. "
                                 "Send them as they are?")
                                 .arg(paperName(kept), printer().name(), paperName(now));
    return platform().messageBox(parent, question, QStringLiteral("Print"), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Question) == QMessageBox::Yes;
}

QString PrintJob::end(const Printer::Progress& progress) {
    if (!document_) return {};
    QString note;
    try {
        note = printer().handOver(document_->pages(), document_->format(), QStringLiteral("Qav Print"), progress);
    } catch (const qav::print::PrinterGone& e) {
        // Both catch branches keep the document and set handOverFailed_, so readyToEnd chooses the
        // destination again; they differ only in the advice they give.
        handOverFailed_ = true;
        throw qav::Error(std::string(e.what()) +
                         "\nThe pages are kept: Print Setup chooses another printer, Print Cansel discards them.");
    } catch (const qav::Error& e) {
        handOverFailed_ = true;
        throw qav::Error(std::string(e.what()) +
                         "\nThe pages are kept: Print End tries again, Print Cansel discards them.");
    }
    // This is reached only when handOver returns, so the pages are discarded only after the
    // printer has taken them.
    cancel();
    return note;
}

void PrintJob::cancel() {
    document_.reset();
    handOverFailed_ = false;
    settled_ = false;
}

std::vector<std::string> PrintJob::pages() const { return document_ ? document_->pages() : std::vector<std::string>(); }

void PrintJob::removePage(int n) {
    if (!document_) return;
    document_->removePage(n);
    // Removing the last page closes the document the way cancel does, clearing settled_ too.
    if (document_->pageCount() == 0) cancel();
}

void PrintJob::takeOver(std::vector<std::unique_ptr<qav::print::DocumentFolder>> left) {
    if (left.empty()) return;
    // settled_ is cleared so that the destination is chosen before the next page or the hand-over.
    document_ = std::make_unique<KeptDocument>(std::move(left), printer().pageFormat());
    settled_ = false;
    handOverFailed_ = false;
}

void PrintJob::leaveForNextStart() {
    // ending_ makes addPage refuse from now on, even after document_ is gone.
    ending_ = true;
    if (document_) document_->leave();
    document_.reset();
}
