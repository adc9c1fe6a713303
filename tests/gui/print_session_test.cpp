// The print session alone: the real layout window and notice, a stand-in for the main window's
// status, progress bar and page indicator, and the scripted printer writing PDF files.
#include <QCheckBox>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "gui_fixture.h"
#include "gui_main.h"
#include "image/document.h"
#include "print/edit_form.h"
#include "print/mess_form.h"
#include "print/print_form.h"
#include "print/print_session.h"

namespace {

// Records every status text, progress maximum and progress position it is given. Each indicator
// update stores the layout window's page count at that moment, so `layout` must be set before the
// session calls it.
struct FakeProgress : PrintProgress {
    TForm3* layout = nullptr;
    QStringList statuses;
    QList<int> indicated;  // the page count at each indicator update
    int max = -1;
    QList<int> positions;
    void setStatus(const QString& text) override { statuses << text; }
    void setProgressMax(int m) override { max = m; }
    void setProgress(int position) override { positions << position; }
    void UpdatePageIndicator() override { indicated << layout->pageCount(); }
};

}  // namespace

class PrintSessionTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<ScriptedPlatformScope> scripted;
    std::unique_ptr<TForm3> layout;
    std::unique_ptr<TForm6> textWindow;
    std::unique_ptr<TForm5> notice;
    std::unique_ptr<FakeProgress> progress;
    std::unique_ptr<PrintSession> session;
    // A 64 by 48 picture, which is why the expected status strings read "(0,0,64,48)".
    const qav::Picture picture = gradient(64, 48);
    qav::Document document;  // holds the picture the layout window shows

    // The person confirms the layout window, with "Page Continue" as given.
    void confirmWith(bool pageContinue) {
        (*scripted)->onModal = [this, pageContinue](QDialog*) {
            // Clicks the box only when its state differs from the wanted one, so the box ends up
            // matching `pageContinue` whatever state it started in.
            QCheckBox* box = control<QCheckBox>(*layout, "CheckBox4");
            if (box->isChecked() != pageContinue) QTest::mouseClick(box, Qt::LeftButton);
            return int(QDialog::Accepted);
        };
    }

private slots:
    // Skips the whole test case when pdfinfo cannot be found on the executable search path.
    void initTestCase() {
        if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
            QSKIP("pdfinfo (poppler-utils) is not installed");
    }
    void init() {
        // Points the cache into the temporary directory for each test; cleanup unsets it again.
        qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8());
        scripted = std::make_unique<ScriptedPlatformScope>();
        document.WorkingImage() = picture;
        // The document gets its picture before the layout window is built from it.
        layout = std::make_unique<TForm3>(document);
        textWindow = std::make_unique<TForm6>();
        layout->setTextWindow(textWindow.get());
        notice = std::make_unique<TForm5>();
        progress = std::make_unique<FakeProgress>();
        progress->layout = layout.get();
        // The session receives the layout, notice and progress by reference, so those objects must
        // outlive it.
        session = std::make_unique<PrintSession>(*layout, *notice, *progress, nullptr);
    }
    void cleanup() {
        // Tears down in reverse dependency order: the session goes first because it refers to the
        // layout, notice and progress. The text window goes after the layout, which was handed a
        // pointer to it.
        session.reset();
        progress.reset();
        notice.reset();
        layout.reset();
        textWindow.reset();
        scripted.reset();
        qunsetenv("XDG_CACHE_HOME");
    }

    // With "Page Continue" on, each print adds one page (indicated 1, then 2). Only end writes the
    // file, raising the progress maximum to 2 and resetting the position to 0 afterwards.
    void twoContinuedPrintsThenEndGiveOneDocument() {
        const QString pdf = dir.filePath(QStringLiteral("two.pdf"));
        (*scripted)->saveAnswers = {pdf};
        confirmWith(true);
        session->print(picture);
        session->print(picture);
        QCOMPARE(progress->statuses, (QStringList{"(0,0,64,48),(0,0,64,48)", "Add print page !",
                                                  "(0,0,64,48),(0,0,64,48)", "Add print page !"}));
        QCOMPARE(progress->indicated, (QList<int>{1, 2}));
        QVERIFY(!QFileInfo::exists(pdf));  // nothing reaches the printer before the end
        QVERIFY(!notice->isVisible());
        session->end();
        QCOMPARE(progress->statuses.last(), QString("Print Complete!"));
        QCOMPARE(layout->pageCount(), 0);
        QCOMPARE(progress->indicated.last(), 0);
        QCOMPARE(progress->max, 2);
        QVERIFY(progress->positions.contains(2));
        QCOMPARE(progress->positions.last(), 0);
        QCOMPARE(pdfPages(pdf), 2);
        QVERIFY(!notice->isVisible());
    }

    void aCancelledLayoutOrNoFileAddsNoPage() {
        session->print(picture);  // the layout window is cancelled
        QCOMPARE(layout->pageCount(), 0);
        QCOMPARE(progress->statuses, QStringList());
        QCOMPARE(progress->indicated, (QList<int>{0}));
        // The layout window is now accepted, but `saveAnswers` is empty, so the file choice fails
        // and the session reports "Print Cansel!" with no page kept.
        confirmWith(true);
        session->print(picture);  // no file is chosen for the document
        QCOMPARE(progress->statuses.last(), QString("Print Cansel!"));
        QCOMPARE(layout->pageCount(), 0);
        QCOMPARE(progress->indicated.last(), 0);
    }

    // With no kept pages, cancel, end and mayClose touch neither the status nor the indicator and
    // show no message box.
    void withoutPagesCancelAndEndDoNothing() {
        session->cancel();
        session->end();
        QCOMPARE(progress->statuses, QStringList());
        QCOMPARE(progress->indicated, QList<int>());
        QVERIFY(session->mayClose());
        QCOMPARE((*scripted)->messages, QStringList());
    }

    // Closing with kept pages asks: Cancel keeps them and the program; No discards them.
    void closingWithKeptPagesAsks() {
        (*scripted)->saveAnswers = {dir.filePath(QStringLiteral("kept.pdf"))};
        confirmWith(true);
        session->print(picture);
        (*scripted)->messageAnswers = {QMessageBox::Cancel, QMessageBox::No};
        // The first answer, Cancel, makes mayClose refuse and keeps the one page.
        QVERIFY(!session->mayClose());
        QCOMPARE(layout->pageCount(), 1);
        // The second answer, No, discards the page and allows closing.
        QVERIFY(session->mayClose());
        QCOMPARE(
            (*scripted)->messages,
            QStringList(2, QStringLiteral("Qav\u3000print|1 page is kept for printing. Print it before closing?")));
        QCOMPARE(layout->pageCount(), 0);
        QCOMPARE(progress->statuses.last(), QString("Print Cansel!"));
        // Discarding writes nothing, even though a file answer was scripted.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("kept.pdf"))));
    }
};

QOBJECT_TEST(PrintSessionTest)
#include "print_session_test.moc"
