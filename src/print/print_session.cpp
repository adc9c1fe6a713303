#include "print/print_session.h"

#include <QApplication>
#include <QMessageBox>
#include <QScopeGuard>

#include "platform/platform.h"
#include "print/mess_form.h"
#include "print/print_form.h"
#include "print/print_job.h"
#include "print/printer.h"

namespace {
QString title() { return QApplication::applicationName(); }
}  // namespace

PrintSession::PrintSession(TForm3& layout, TForm5& notice, PrintProgress& progress, QWidget* owner)
    : layout_(layout), notice_(notice), progress_(progress), owner_(owner), job_(std::make_unique<PrintJob>()) {
    layout_.setKeptPages([this] { return job_->pages(); }, [this](int n) { job_->removePage(n); });
}

PrintSession::~PrintSession() = default;

void PrintSession::print(const qav::Picture& picture) {
    if (handingOver_) return;
    const PageFormat format = job_->pageFormat();
    const QSize paper = format.printableDots();
    layout_.setPrinterFigures(paper.width(), paper.height(), format.dotsPerInch);

    layout_.FormShow();
    const int answer = platform().showModal(&layout_);
    auto indicator = qScopeGuard([this] { progress_.UpdatePageIndicator(); });
    if (answer != QDialog::Accepted) {
        if (layout_.pageCount() >= 1) layout_.setPageCount(layout_.pageCount() - 1);
        return;
    }

    const qav::print::PrintedPage printed =
        printedLayout(layout_.layoutTexts(), picture.width(), picture.height(), layout_.fontSizes());
    progress_.setStatus(QString::fromStdString(printed.statusText));

    // Whatever fails below, the counter shows the pages the open document really holds.
    auto consistent = qScopeGuard([this] { layout_.setPageCount(job_->pageCount()); });
    // A new document may first ask where its PDF file goes, before the notice says it is printing.
    if (!job_->destinationSettled() && !job_->settleDestination(owner_)) {
        progress_.setStatus(QStringLiteral("Print Cansel!"));  // no file was chosen for the document
        return;
    }

    {
        notice_.show();
        QCoreApplication::processEvents();
        auto closeNotice = qScopeGuard([this] { notice_.hide(); });
        job_->addPage(printed.page, layout_.pageTexts(), picture);
    }
    if (layout_.pageContinue())
        progress_.setStatus(QStringLiteral("Add print page !"));
    else
        endDocument();
}

bool PrintSession::endDocument() {
    auto consistent = qScopeGuard([this] {
        layout_.setPageCount(job_->pageCount());
        progress_.UpdatePageIndicator();
    });
    if (!job_->readyToEnd(owner_)) return false;
    // The notice stays up and the bar counts the pages while the document goes to the printer. Only
    // painting happens meanwhile: no command may run inside the hand-over.
    const int pages = job_->pageCount();
    handingOver_ = true;
    notice_.show();
    progress_.setProgressMax(pages);
    progress_.setProgress(0);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    auto done = qScopeGuard([this] {
        notice_.hide();
        progress_.setProgress(0);
        handingOver_ = false;
    });
    const QString note = job_->end([&](qint64 sent, qint64 total) {
        progress_.setProgress(int(total > 0 ? sent * pages / total : pages));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    if (note.isEmpty()) {
        progress_.setStatus(QStringLiteral("Print Complete!"));
    } else {
        // Handed over, but not printed yet: said in words, never as complete.
        progress_.setStatus(note);
        platform().messageBox(owner_, note, title(), QMessageBox::Ok, QMessageBox::Information);
    }
    return true;
}

void PrintSession::cancel() {
    if (layout_.pageCount() < 1 || handingOver_) return;
    job_->cancel();
    layout_.setPageCount(0);
    progress_.setStatus(QStringLiteral("Print Cansel!"));
    progress_.UpdatePageIndicator();
}

void PrintSession::end() {
    if (layout_.pageCount() < 1 || handingOver_) return;
    endDocument();
}

bool PrintSession::mayClose() {
    if (handingOver_) return false;
    const int pages = job_->pageCount();
    if (pages == 0) return true;
    const QString question =
        pages == 1
            ? QStringLiteral("1 page is kept for printing. Print it before closing?")
            : QString::number(pages) + QStringLiteral(" pages are kept for printing. Print them before closing?");
    switch (platform().messageBox(owner_, question, title(), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                  QMessageBox::Question)) {
        case QMessageBox::Yes: {
            bool printed = false;
            guarded(owner_, [&] { printed = endDocument(); });
            return printed;  // a failure was shown, and the pages stay
        }
        case QMessageBox::No: cancel(); return true;
        default: return false;
    }
}

// With pages kept, the setup chooses where they go at Print End (they keep their paper and layout),
// so that a printer that is gone or busy does not hold them.
void PrintSession::showPrinterSetup() {
    if (handingOver_) return;
    printer().setup(owner_);
    if (job_->isOpen()) job_->printerChanged();
}

void PrintSession::offerLeftPages(std::vector<std::unique_ptr<qav::print::DocumentFolder>> left) {
    int pages = 0;
    for (const auto& folder : left) pages += int(folder->pages().size());
    if (pages == 0) return;
    const QString question =
        pages == 1 ? QStringLiteral("1 page kept for printing from an earlier run. Keep it for printing?")
                   : QString::number(pages) +
                         QStringLiteral(" pages kept for printing from an earlier run. Keep them for printing?");
    if (platform().messageBox(owner_, question, title(), QMessageBox::Yes | QMessageBox::No, QMessageBox::Question) !=
        QMessageBox::Yes)
        return;  // the folders go with left
    job_->takeOver(std::move(left));
    layout_.setPageCount(job_->pageCount());
    progress_.UpdatePageIndicator();
}

void PrintSession::leaveForNextStart() { job_->leaveForNextStart(); }
