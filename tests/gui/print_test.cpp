// The layout window, the text window and the print job, printing into PDF files and through a real
// CUPS queue.
#include <cups/cups.h>
#include <pwd.h>
#include <unistd.h>

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPageRanges>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTest>

#include "gui_fixture.h"
#include "gui_main.h"
#include "photo.h"
#include "platform/text_codec.h"
#include "print/document_folder.h"
#include "print/printer.h"
#include "print/qt_printer.h"
#include "print/up_down.h"

namespace {
// A page of the PDF rendered at 60 dpi: one pixel for every ten dots of the 600-dpi page.
QImage renderPage(const QString& pdf, int page, const QString& prefix) {
    // Runs pdftoppm on a single page (-f and -l both set to `page`); -singlefile drops the
    // page-number suffix, so the image is read back from exactly `prefix`.png. At 60 dpi a 4960 ×
    // 7016-dot page at 600 dpi renders as 496 × 702 pixels.
    QProcess render;
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-f"),
                                              QString::number(page), QStringLiteral("-l"), QString::number(page),
                                              QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, prefix});
    // A timeout, a crash or a nonzero exit gives a null QImage, so any later size or pixel check
    // on it fails instead of reading a stale file.
    if (!render.waitForFinished(60000) || render.exitCode() != 0) return {};
    return QImage(prefix + QStringLiteral(".png"));
}

// Each channel may differ by up to 39, so an edge-smoothed or JPEG-compressed pixel such as (230,
// 20, 15) still counts as red; alpha is ignored.
bool near(QRgb pixel, QColor expected) {
    return std::abs(qRed(pixel) - expected.red()) < 40 && std::abs(qGreen(pixel) - expected.green()) < 40 &&
           std::abs(qBlue(pixel) - expected.blue()) < 40;
}

// Pictures whose left part is red and right part blue.
qav::Picture halves(int width, int height, int redColumns) {
    // The colour boundary falls at column `redColumns`: 320 of 640 splits the picture evenly, 0
    // makes it all blue, and any value at or above the width makes it all red.
    qav::Picture picture(width, height, qav::PixelFormat::Bit24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.write(x, y, x < redColumns ? qav::rgb(255, 0, 0) : qav::rgb(0, 0, 255));
    return picture;
}

// The kept documents' folders in the cache folder of the test.
QStringList documentFolders() {
    // Relies on XDG_CACHE_HOME, which init() points into the test's own folder. A cache folder
    // that does not exist yet lists as empty, the same as one with no document left.
    QDir cache(qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/qavprint"));
    return cache.entryList({QStringLiteral("document-*")}, QDir::Dirs);
}

// An unreadable or missing file gives an empty array, so comparing it with expected bytes fails
// cleanly.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the program starts, ends within 60 s, exits normally and returns 0. A program
// that cannot be found fails the wait and gives false.
bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A small file system of its own (the superuser mounts a tmpfs), to fill up; empty when that is not
// possible here.
class SmallDisk {
public:
    // The folder is created in every case. The 2 MiB tmpfs is mounted only when running as root
    // and mount succeeds; otherwise it stays a plain folder and mounted() is false, which the
    // tests turn into a skip.
    explicit SmallDisk(const QString& folder) : folder_(folder) {
        QDir().mkpath(folder);
        if (::geteuid() == 0 && run(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=2m", "tmpfs", folder}))
            mounted_ = true;
    }
    // Only a mount made by this object is undone, so a plain folder is left alone.
    ~SmallDisk() {
        // Lazily: a failed test may leave a file open in it until its windows go.
        if (mounted_) run(QStringLiteral("umount"), {QStringLiteral("-l"), folder_});
    }
    // Tests check this before filling, because filling an ordinary disk would fill the real file
    // system.
    bool mounted() const { return mounted_; }
    // Fills the disk up to all but `room` bytes.
    void fill(qint64 room) {
        // If the open fails, every write returns -1 and the loop below stops at once.
        QFile filler(folder_ + QStringLiteral("/filler"));
        filler.open(QIODevice::WriteOnly);
        // Writes in 4096-byte blocks, so the room left ends at or just below `room`. For example,
        // with room 65536 the loop stops once 64 KiB or less is free.
        const QByteArray block(4096, 'x');
        // The free space is re-read through a new QStorageInfo on every pass. The flush pushes
        // each block out to the tmpfs, so the next reading counts it. The loop also stops when a
        // write falls short or a flush fails.
        for (;;) {
            const QStorageInfo disk(folder_);
            if (disk.bytesAvailable() <= room || filler.write(block) != block.size() || !filler.flush()) break;
        }
    }
    // Removing the filler gives all of its space back in one step.
    void empty() { QFile::remove(folder_ + QStringLiteral("/filler")); }

private:
    // The mount point, needed again by the destructor and by fill() and empty().
    QString folder_;
    // Set only when the mount succeeded; it decides whether the destructor unmounts.
    bool mounted_ = false;
};

// A private CUPS server with the PDF printer "PDF" (scripts/cups-pdf-queue.sh); its PDF files land in
// the PDF folder of the user's home.
class PdfQueue {
public:
    // The print filters run as the user lp: they must reach the folder, and not every filter takes
    // every character in its path (the test folder's name has an ideographic space).
    PdfQueue() : folder_(QDir::tempPath() + QStringLiteral("/qavprint-cups-XXXXXX")) {
        // QTemporaryDir creates the folder owner-only. The permissions set next open it to group
        // and others for reading and traversal, since the filters run as another user.
        const QString folder = folder_.path();
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther);
        // The socket path lies inside the temporary folder, so this test's jobs reach only the
        // private server.
        qputenv("CUPS_SERVER", (folder + QStringLiteral("/cups.sock")).toUtf8());
        cupsSetServer(nullptr);  // libcups reads CUPS_SERVER again
        // The start result is kept, and the test checks it through running() before relying on the
        // queue.
        running_ = start();
    }
    // Stops the server first, then resets the environment and libcups, so later code no longer
    // points at a socket that is gone.
    ~PdfQueue() {
        stop();
        qunsetenv("CUPS_SERVER");
        cupsSetServer(nullptr);
    }
    bool running() const { return running_; }
    // The same script, given "start" or "stop" and the folder, brings the server up or down.
    // start() is public so a test can restart a queue it stopped.
    bool start() { return run(QStringLiteral("bash"), {script(), QStringLiteral("start"), folder_.path()}); }
    void stop() { run(QStringLiteral("bash"), {script(), QStringLiteral("stop"), folder_.path()}); }
    // Uses the home folder of the effective user, falling back to /root when the lookup fails.
    static QString outbox() {
        const passwd* user = ::getpwuid(::geteuid());
        return QString::fromLocal8Bit(user ? user->pw_dir : "/root") + QStringLiteral("/PDF");
    }
    // The pages of the first PDF that arrives in the outbox after `since`, once the queue has no job
    // left; -1 when none comes.
    static int pagesArrived(const QDateTime& since) {
        // Polls for at most 60 s overall; each lpstat call may itself take up to 10 s of that.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60000) {
            QProcess jobs;
            jobs.start(QStringLiteral("lpstat"), {QStringLiteral("-o")});
            // Any output from `lpstat -o` means a job is still pending. A timed-out lpstat is
            // treated the same way, so the outbox is only read once the queue looks idle.
            if (!jobs.waitForFinished(10000) || !jobs.readAllStandardOutput().trimmed().isEmpty()) {
                QTest::qWait(100);
                continue;
            }
            // Takes the first matching file in directory order, not the newest. Callers pass
            // `since` one second before printing, so a file stamped within that second still
            // counts.
            for (const QFileInfo& pdf : QDir(outbox()).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files))
                if (pdf.lastModified() >= since) {
                    const int pages = pdfPages(pdf.filePath());
                    // The file is deleted once counted, so a later call with a later `since`
                    // cannot count it again.
                    QFile::remove(pdf.filePath());
                    return pages;
                }
            QTest::qWait(100);
        }
        // -1 tells the caller that no file arrived within the minute.
        return -1;
    }

private:
    // The source folder is built into the path at compile time, so the script is found wherever
    // the test runs.
    static QString script() { return QStringLiteral(QAV_SOURCE_DIR "/scripts/cups-pdf-queue.sh"); }
    // Owns the server's folder, removed along with its contents when the queue object goes. That
    // happens after the destructor body has stopped the server.
    QTemporaryDir folder_;
    bool running_ = false;
};
}  // namespace

// The system's printer, whose setup a test can reach.
class SystemPrinter : public QtPrinter {
public:
    // Built for the system printer or PDF output. qprinter() exposes the underlying QPrinter, so a
    // test can set page ranges directly without a setup dialog.
    SystemPrinter() : QtPrinter(Output::SystemOrPdf) {}
    QPrinter& qprinter() { return device(); }
};

// Each test gets fresh windows and its own cache folder from init() and cleanup(). A command that
// raises dialogs is answered from scripted values the test queues first: onModal for modal
// windows, saveAnswers for the save dialog, messageAnswers for questions.
class PrintTest : public QObject, GuiFixture {
    Q_OBJECT

    TForm3* layout() { return windows->Form3.get(); }
    // The person confirms the layout window, with "Page Continue" as given.
    void confirmWith(bool pageContinue) {
        // Replaces any earlier onModal. Every modal dialog is accepted, but only the layout window
        // has its "Page Continue" box adjusted.
        scripted->onModal = [this, pageContinue](QDialog* dialog) {
            // A click toggles the box, so it is clicked only when its state differs from the
            // wanted one.
            if (dialog == layout() && control<QCheckBox>(*layout(), "CheckBox4")->isChecked() != pageContinue)
                QTest::mouseClick(control<QCheckBox>(*layout(), "CheckBox4"), Qt::LeftButton);
            return int(QDialog::Accepted);
        };
    }
    // Queues the path as the next save-dialog answer. Nothing is written until the print job
    // finishes, so the file may never appear.
    QString pdf(const QString& name) {
        scripted->saveAnswers.push_back(file(name));
        return file(name);
    }
    // Shows the count of kept pages as "P<n>", for example "P0" when no document is open.
    QString indicator() const { return control<QLabel>(*form, "Label2")->text(); }
    bool indicatorRed() const {
        // Red marks an open document with pages kept.
        return control<QLabel>(*form, "Label2")->palette().color(QPalette::WindowText) == QColor(Qt::red);
    }

private slots:
    // Without pdfinfo the whole case is skipped, not failed.
    void initTestCase() {
        if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
            QSKIP("pdfinfo (poppler-utils) is not installed");
    }
    void init() {
        // Set before setUp(), so the windows created there already keep their documents under the
        // test's own cache folder.
        qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8());
        setUp();
    }
    void cleanup() {
        // Cleanup runs in reverse order: the windows go before the cache variable they used is
        // unset.
        tearDown();
        qunsetenv("XDG_CACHE_HOME");
    }

    // The figures give a 4960 × 7016-dot page at 600 dpi. The preview scales the long side to 200
    // pixels, so the short side is 4960 × 200 / 7016 = 141.
    void previewOfAPortraitPage() {
        form->WorkingImage() = gradient(640, 480);
        layout()->setPrinterFigures(4960, 7016, 600);
        control<QCheckBox>(*layout(), "CheckBox1")->setChecked(true);
        layout()->FormShow();
        // Keep in mind FormShow() lays out the preview before these checks.
        QCOMPARE(control<QLabel>(*layout(), "Image1")->size(), QSize(141, 200));
        QCOMPARE(layout()->previewLongSide(), 7016);
        QCOMPARE(control<QLabel>(*layout(), "Label10")->text(), QString("640"));
        QCOMPARE(control<QLabel>(*layout(), "Label12")->text(), QString("4320"));
        QCOMPARE(control<QLabel>(*layout(), "Label14")->text(), QString("-16 , -2"));
        QCOMPARE(control<QLabel>(*layout(), "Label19")->text(), QString::number(layout()->logicalDpiY()));
        QCOMPARE(layout()->pageCount(), 1);
        // The page's outline and the picture's first pixel (0,0 → preview 0,0 is the black edge).
        const QImage& bitmap = layout()->previewBitmap();
        // Column 0 of the preview is the page's black outline, at any height.
        QCOMPARE(bitmap.pixel(0, 100), qRgb(0, 0, 0));
        // The picture covers preview pixels 0..17 × 0..12 and is sampled, not scaled.
        QCOMPARE(bitmap.pixel(5, 5), qav::opaquePixel(form->WorkingImage().read(5 * 640 / 18, 5 * 480 / 13)));
        // Far outside the picture's 18 × 13 preview area, so the pixel is white paper.
        QCOMPARE(bitmap.pixel(100, 150), qRgb(255, 255, 255));
    }

    void numberBoxesTypingSpinsAndSteps() {
        form->WorkingImage() = gradient(640, 480);
        layout()->setPrinterFigures(4960, 7016, 600);
        QLineEdit* size = control<QLineEdit>(*layout(), "Edit3");
        size->selectAll();
        QTest::keyClicks(size, "300");
        QTest::keyClick(size, Qt::Key_Return);
        // A size of 300 gives 640 × 300 / 100 = 1920.
        QCOMPARE(control<QLabel>(*layout(), "Label10")->text(), QString("1920"));
        QCOMPARE(layout()->upDownPosition(3), 300);
        QTest::keyClick(size, Qt::Key_Up);  // step 100 at start
        QCOMPARE(size->text(), QString("400"));
        // At 400 this figure is 480 × 400 / 100 = 1920, which happens to equal the width at 300.
        QCOMPARE(control<QLabel>(*layout(), "Label11")->text(), QString("1920"));
        // After RadioButton1 the arrow keys step by 1, not 100, so Down turns 400 into 399.
        QTest::mouseClick(control<QRadioButton>(*layout(), "RadioButton1"), Qt::LeftButton);
        QTest::keyClick(size, Qt::Key_Down);
        QCOMPARE(size->text(), QString("399"));
        layout()->setUpDownPosition(4, 40000);  // clamped to the spin range
        QCOMPARE(control<QLineEdit>(*layout(), "Edit5")->text(), QString("32000"));
        // This text does not fit in 32 bits, so the size falls back to 100 and the width shown is
        // 640 again.
        size->setText(QStringLiteral("99999999999"));  // beyond 32 bits: falls back to 100
        QCOMPARE(control<QLabel>(*layout(), "Label10")->text(), QString("640"));
        // The dialog closes only by its buttons and Esc; Return in a box is not OK.
        layout()->show();
        // The window must be active before key clicks reach its box.
        layout()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(layout()));
        // Return is sent to the box, not to the window, so it would close the dialog only if
        // Return acted as OK.
        QTest::keyClick(size, Qt::Key_Return);
        QVERIFY(layout()->isVisible());
        QTest::keyClick(size, Qt::Key_Escape);
        QVERIFY(!layout()->isVisible());
        QCOMPARE(layout()->result(), int(QDialog::Rejected));
    }

    void dragAlignAndFit() {
        form->WorkingImage() = gradient(640, 480);
        layout()->setPrinterFigures(4960, 7016, 600);
        // Builds the preview so the drag below has a scale to map preview pixels to dots.
        layout()->UpdatePreview();
        QTest::mousePress(control<QLabel>(*layout(), "Image1"), Qt::LeftButton, {}, QPoint(10, 20));
        QCOMPARE(control<QLabel>(*layout(), "Label14")->text(), QString("10,20"));
        // A 100-pixel drag on the 200-pixel preview of the 7016-dot side moves the picture 100 ×
        // 7016 / 200 = 3508 dots. No vertical drag leaves Edit2 at 0.
        QTest::mouseRelease(control<QLabel>(*layout(), "Image1"), Qt::LeftButton, {}, QPoint(110, 20));
        QCOMPARE(control<QLineEdit>(*layout(), "Edit1")->text(), QString("3508"));
        QCOMPARE(control<QLineEdit>(*layout(), "Edit2")->text(), QString("0"));
        QCOMPARE(control<QLabel>(*layout(), "Label14")->text(), QString("110,20"));
        control<QLineEdit>(*layout(), "Edit3")->setText(QStringLiteral("1000"));  // 6400 dots wide
        // The picture is 6400 dots wide on a 4960-dot page, so centring it gives (4960 − 6400) / 2
        // = −720.
        QTest::mouseClick(control<QPushButton>(*layout(), "Button6"), Qt::LeftButton);
        QCOMPARE(control<QLineEdit>(*layout(), "Edit1")->text(), QString("-720"));
        // At 1000 the height is 480 × 10 = 4800 dots. The result 7016 − 4800 = 2216 puts the
        // picture's lower edge on the page's lower edge.
        QTest::mouseClick(control<QPushButton>(*layout(), "Button11"), Qt::LeftButton);
        QCOMPARE(control<QLineEdit>(*layout(), "Edit2")->text(), QString("2216"));
        // Fitting the width gives 4960 / 640 = 7.75, so the size becomes 775.
        QTest::mouseClick(control<QPushButton>(*layout(), "Button3"), Qt::LeftButton);
        QCOMPARE(control<QLineEdit>(*layout(), "Edit3")->text(), QString("775"));
        form->WorkingImage() = qav::Picture();
        // With no picture there is nothing to fit, so the size stays 775 and a single beep is
        // recorded.
        QTest::mouseClick(control<QPushButton>(*layout(), "Button4"), Qt::LeftButton);  // no picture: unchanged, a beep
        QCOMPARE(control<QLineEdit>(*layout(), "Edit3")->text(), QString("775"));
        QCOMPARE(scripted->beeps, 1);
        QVERIFY(!control<QPushButton>(*layout(), "BitBtn1")->isEnabled());
    }

    void fontChoiceChangesTheTitleFontOnlyOnOk() {
        // CheckBox1 turns the title on, so a new font changes the layout figures checked below.
        layout()->setPrinterFigures(4960, 7016, 600);
        control<QCheckBox>(*layout(), "CheckBox1")->setChecked(true);
        PrintFont big;
        big.name = QStringLiteral("Liberation Serif");
        big.size = 48;
        big.color = 0x0000FF;
        scripted->fontAnswer = big;
        QTest::mouseClick(control<QPushButton>(*layout(), "Button5"), Qt::LeftButton);
        // The answered font is taken whole, and the title's figures in Label14 move with it.
        QCOMPARE(layout()->prnFont(), big);
        QCOMPARE(control<QLabel>(*layout(), "Label14")->text(), QString("-64 , -11"));
        // With no answer queued the font dialog counts as cancelled. The font stays, yet the
        // dialog was still requested, which the count of 2 confirms.
        scripted->fontAnswer.reset();
        QTest::mouseClick(control<QPushButton>(*layout(), "Button5"), Qt::LeftButton);
        QCOMPARE(layout()->prnFont(), big);
        QCOMPARE(scripted->fontRequests.size(), std::size_t(2));
    }

    void textWindowLinesAreTheDisplayedLines() {
        TForm6* text = windows->Form6.get();
        // A text window that was never edited has no lines, not one empty line.
        QCOMPARE(text->textLines(), QStringList());
        text->show();
        QVERIFY(QTest::qWaitForWindowExposed(text));
        QTest::keyClicks(control<Cp932TextEdit>(*text, "Memo1"), "first");
        QTest::keyClick(control<Cp932TextEdit>(*text, "Memo1"), Qt::Key_Return);
        QTest::keyClicks(control<Cp932TextEdit>(*text, "Memo1"), "second");
        QTest::keyClick(control<Cp932TextEdit>(*text, "Memo1"), Qt::Key_Return);
        QCOMPARE(text->textLines(), (QStringList{"first", "second"}));  // no empty last line
        // Sixty words on one line must wrap. The window's width decides how many displayed lines
        // textLines() returns.
        control<Cp932TextEdit>(*text, "Memo1")->setPlainText(QString("word ").repeated(60));
        text->resize(300, 200);
        // Processing events lets the new width reach the editor's layout before the lines are
        // counted.
        QCoreApplication::processEvents();
        const qsizetype narrow = text->textLines().size();
        text->resize(900, 200);
        QCoreApplication::processEvents();
        const qsizetype wide = text->textLines().size();
        // Requiring wide > 1 proves the text still wraps at 900 pixels, so the comparison is
        // between two wrapped layouts.
        QVERIFY2(narrow > wide && wide > 1, qPrintable(QString("%1 %2").arg(narrow).arg(wide)));
        // Return in the spacing box closes the window with OK.
        control<QLineEdit>(*text, "Edit1")->setFocus();
        control<QLineEdit>(*text, "Edit1")->selectAll();
        QTest::keyClicks(control<QLineEdit>(*text, "Edit1"), "50");
        QTest::keyClick(control<QLineEdit>(*text, "Edit1"), Qt::Key_Return);
        QVERIFY(!text->isVisible());
        QCOMPARE(text->result(), int(QDialog::Accepted));
        QCOMPARE(text->lineGapText(), QString("50"));
    }

    void threeContinuedPagesThenPrintEndGiveThreeSheets() {
        // A 64 × 48 picture keeps each kept page small.
        form->WorkingImage() = gradient(64, 48);
        const QString path = pdf("three.pdf");
        confirmWith(true);
        QStringList seen;
        for (int i = 0; i < 3; ++i) {
            choose("Print1");
            // Records each indicator with an "r" suffix when red, so one comparison covers both
            // the count and the colour.
            seen << indicator() + (indicatorRed() ? "r" : "");
            QCOMPARE(form->statusText(), QString("Add print page !"));
        }
        QCOMPARE(seen, (QStringList{"P1r", "P2r", "P3r"}));
        // With "Page Continue" on, each page is only kept in the cache document; the output file
        // is written at Print End.
        QVERIFY(!QFileInfo::exists(path));  // nothing reaches the printer before the end
        // All three pages go to one document folder.
        QCOMPARE(documentFolders().size(), 1);
        choose("PrintEndE1");
        QCOMPARE(form->statusText(), QString("Print Complete!"));
        QCOMPARE(indicator(), QString("P0"));
        QVERIFY(!indicatorRed());
        QCOMPARE(pdfPages(path), 3);
        // A completed print removes its document folder.
        QCOMPARE(documentFolders(), QStringList());
        QCOMPARE(scripted->saveRequests.size(), std::size_t(1));  // asked once, at the first page
        QVERIFY(!windows->Form5->isVisible());
    }

    void continuedPagesEndedByAPrintWithoutContinue() {
        // The first Print asks for the file name, which uses the queued path.
        form->WorkingImage() = gradient(64, 48);
        const QString path = pdf("end.pdf");
        confirmWith(true);
        choose("Print1");
        // The expected three pages come from the two Print commands and this Button5 click between
        // them.
        control<QPushButton>(*form, "Button5")->click();
        // The second Print is confirmed without "Page Continue", which ends the document and
        // writes it at once.
        confirmWith(false);
        choose("Print1");
        QCOMPARE(form->statusText(), QString("Print Complete!"));
        QCOMPARE(layout()->pageCount(), 0);
        QCOMPARE(pdfPages(path), 3);
    }

    void cancelInTheLayoutWindowKeepsTheDocument() {
        form->WorkingImage() = gradient(64, 48);
        // The first Print consumes this save answer.
        const QString path = pdf("kept.pdf");
        confirmWith(true);
        choose("Print1");
        QString whileShown;
        // The layout window is read while shown, then rejected, so this Print adds no page.
        scripted->onModal = [&](QDialog*) {
            whileShown = control<QLabel>(*layout(), "Label24")->text();
            return int(QDialog::Rejected);
        };
        choose("Print1");
        // Label24 shows 2, the number of the page being laid out, even though it is refused.
        QCOMPARE(whileShown, QString("2"));
        QCOMPARE(layout()->pageCount(), 1);
        QCOMPARE(indicator(), QString("P1"));
        QCOMPARE(form->statusText(), QString("Add print page !"));
        // The setup opens while the document is open too: it chooses where the kept pages go.
        control<QPushButton>(*form, "Button7")->click();
        QCOMPARE(scripted->messages, QStringList());
        QCOMPARE(scripted->scriptedPrinter->setups, 1);
        // The setup cleared the chosen destination, so Print End asks again and takes this new
        // answer; the first path is never written.
        const QString chosen = pdf("chosen after the setup.pdf");
        choose("PrintEndE1");
        QCOMPARE(pdfPages(chosen), 1);
        QVERIFY(!QFileInfo::exists(path));
        // The menu command reaches the same setup, raising the count to 2.
        choose("PrnSetup1");
        QCOMPARE(scripted->scriptedPrinter->setups, 2);
    }

    void printCanselLeavesNothing() {
        form->WorkingImage() = gradient(640, 480);
        const QString path = pdf("cancelled.pdf");
        confirmWith(true);
        // Two Prints are kept before the cancel, so there is a document folder to remove.
        choose("Print1");
        choose("Print1");
        choose("Printcansel1");
        QCOMPARE(form->statusText(), QString("Print Cansel!"));
        QCOMPARE(indicator(), QString("P0"));
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(documentFolders(), QStringList());
        // With no document open, neither command does anything, not even to the status.
        form->setStatus(QStringLiteral("before"));
        choose("Printcansel1");
        choose("PrintEndE1");
        QCOMPARE(form->statusText(), QString("before"));
    }

    void noFileChosenPrintsNothing() {
        form->WorkingImage() = gradient(64, 48);
        // No save answer is queued, so the file question counts as cancelled.
        confirmWith(false);
        choose("Print1");  // the save dialog is cancelled
        QCOMPARE(layout()->pageCount(), 0);
        QCOMPARE(indicator(), QString("P0"));
        QCOMPARE(form->statusText(), QString("Print Cansel!"));
        QCOMPARE(documentFolders(), QStringList());
    }

    void statusTextAndThePicturesPlaceOnThePage_data() {
        // Each row gives the left position typed into Edit1, the status expected when the notice
        // appears, and two 60-dpi columns to check.
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("redUntil");  // 60-dpi column where red turns blue
        QTest::addColumn<int>("pictureLeft");
        // Left 100, top 200 and size 300 place a 1920 × 1440-dot picture at (100, 200)–(2020,
        // 1640). Red ends at 100 + 320 × 3 = 1060 dots, which is column 106.
        QTest::newRow("inside") << "100"
                                << "(0,0,640,480),(100,200,2020,1640)" << (100 + 960) / 10 << 10;
        // Left −300 cuts 300 dots, or 100 source pixels at 3 dots each. The source then starts at
        // x = 100, the picture spans 0–1620, and red ends at 960 − 300 = 660 dots, which is column
        // 66.
        QTest::newRow("cropped") << "-300"
                                 << "(100,0,640,480),(0,200,1620,1640)" << 660 / 10 << 0;
    }
    void statusTextAndThePicturesPlaceOnThePage() {
        QFETCH(QString, left);
        QFETCH(QString, status);
        QFETCH(int, redUntil);
        QFETCH(int, pictureLeft);
        form->WorkingImage() = halves(640, 480, 320);
        control<QLineEdit>(*layout(), "Edit1")->setText(left);
        control<QLineEdit>(*layout(), "Edit2")->setText(QStringLiteral("200"));
        control<QLineEdit>(*layout(), "Edit3")->setText(QStringLiteral("300"));
        const QString tag = QString::fromUtf8(QTest::currentDataTag());
        const QString path = pdf(tag + QStringLiteral(".pdf"));
        confirmWith(false);
        QString shownStatus;
        // The filter emits noticeShown when Form5 appears, so the status is read at that moment
        // and not after the print ends.
        windows->Form5->installEventFilter(this);
        connect(this, &PrintTest::noticeShown, this, [&] { shownStatus = form->statusText(); });
        choose("Print1");
        QCOMPARE(shownStatus, status);
        QCOMPARE(pdfPages(path), 1);
        // Rendered at 60 dpi, where one pixel is 10 dots, so the row figures divide by 10.
        const QImage page = renderPage(path, 1, file(tag));
        QCOMPARE(page.size(), QSize(496, 702));
        // The picture's middle row: (200 + 720) / 10 = 92.
        const int y = (200 + 1440 / 2) / 10;
        // Looking 3 pixels to each side of the boundary leaves room for edge smoothing.
        QVERIFY(near(page.pixel(redUntil - 3, y), Qt::red));
        QVERIFY(near(page.pixel(redUntil + 3, y), Qt::blue));
        QVERIFY(near(page.pixel(pictureLeft + 2, y), Qt::red));
        // Row 10 is 100 dots, above the picture's top at 200 dots.
        QVERIFY(near(page.pixel(redUntil, 10), Qt::white));  // above the picture
        // When the picture starts at the page edge (the cropped row), there is no column to its
        // left to test.
        if (pictureLeft > 0) QVERIFY(near(page.pixel(pictureLeft - 3, y), Qt::white));
    }

    void titleAndTextArePrintedWithoutThePicture() {
        // The title is on and no picture is loaded, so the dark pixels checked below can only come
        // from the title text.
        control<QCheckBox>(*layout(), "CheckBox1")->setChecked(true);
        // Both boxes are 600, placing the title at 600 dots, which is pixel 60 in the 60-dpi
        // render where the scan starts.
        control<QLineEdit>(*layout(), "Edit5")->setText(QStringLiteral("600"));
        control<QLineEdit>(*layout(), "Edit6")->setText(QStringLiteral("600"));
        PrintFont font;
        font.size = 72;
        layout()->setPrnFont(font);
        const QString path = pdf("title.pdf");
        confirmWith(false);
        choose("Print1");  // no picture loaded
        QCOMPARE(pdfPages(path), 1);
        const QImage page = renderPage(path, 1, file("title"));
        int dark = 0;
        for (int y = 60; y < 80; ++y)
            for (int x = 60; x < 160; ++x) dark += qGray(page.pixel(x, y)) < 128;
        QVERIFY2(dark > 50, qPrintable(QString::number(dark)));
    }

    void aFullDiskKeepsTheDocumentAndTheFileThatWasThere() {
        // The file sits on the small disk, so writing the PDF runs out of space while the user's
        // file is still there.
        SmallDisk disk(file(QStringLiteral("small")));
        if (!disk.mounted()) QSKIP("mounting a small tmpfs needs the superuser");
        const QString path = file(QStringLiteral("small/photo.pdf"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("the user's own file") > 0);
        old.close();
        // 64 KiB of room is left, less than the PDF of the 1200 × 900 photo-like picture takes.
        disk.fill(64 * 1024);
        form->WorkingImage() = qavtest::photoLike(1200, 900);
        scripted->saveAnswers = {path};
        // The file exists, so the replace question comes first; it is answered Yes.
        scripted->messageAnswers = {QMessageBox::Yes};  // replace it
        confirmWith(false);
        choose("Print1");
        QCOMPARE(scripted->errors.size(), 1);
        QVERIFY2(scripted->errors[0].startsWith(QStringLiteral("Cannot write ") + path + QStringLiteral(": No space")),
                 qPrintable(scripted->errors[0]));
        QVERIFY(form->statusText() != QStringLiteral("Print Complete!"));
        // The failed page stays in the document, and the indicator shows it.
        QCOMPARE(layout()->pageCount(), 1);  // kept
        QCOMPARE(indicator(), QString("P1"));
        QVERIFY(!windows->Form5->isVisible());
        // The user's file is not replaced by a partial one.
        QCOMPARE(contents(path), QByteArray("the user's own file"));
        // Hidden files are counted too, so the only two entries are the filler and the user's
        // file; no temporary file is left.
        QCOMPARE(QDir(file(QStringLiteral("small"))).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no leftovers
        // With room again, Print End offers the name once more and writes the whole document.
        disk.empty();
        // Both answers are queued again, since the failed print consumed the first pair.
        scripted->saveAnswers = {path};
        scripted->messageAnswers = {QMessageBox::Yes};
        choose("PrintEndE1");
        // The save dialog proposes the name that failed.
        QCOMPARE(scripted->saveRequests.back().fileName, QString("photo.pdf"));
        QCOMPARE(form->statusText(), QString("Print Complete!"));
        QCOMPARE(pdfPages(path), 1);
        QCOMPARE(documentFolders(), QStringList());
        // The next document starts clean.
        const QString next = pdf(QStringLiteral("next.pdf"));
        // The save answer queued on the line above must be asked for, which shows the finished
        // document left no destination behind.
        choose("Print1");
        QCOMPARE(pdfPages(next), 1);
    }

    void aFolderThatCannotBeWrittenIsNamedAndTheNameAskedAgain() {
        form->WorkingImage() = gradient(64, 48);
        // The folder does not exist, so the write fails with "No such file or directory".
        const QString missing = file(QStringLiteral("no folder/out.pdf"));
        scripted->saveAnswers = {missing};
        confirmWith(true);
        choose("Print1");
        choose("Print1");
        choose("PrintEndE1");
        QCOMPARE(scripted->errors.size(), 1);
        QVERIFY2(scripted->errors[0].startsWith(QStringLiteral("Cannot write ") + missing +
                                                QStringLiteral(": No such file or directory.")),
                 qPrintable(scripted->errors[0]));
        // Both continued pages are still kept after the failed write.
        QCOMPARE(layout()->pageCount(), 2);
        // The document is still open: a Print adds to it.
        choose("Print1");
        QCOMPARE(scripted->messages, QStringList());
        QCOMPARE(layout()->pageCount(), 3);
        // Print End asks where the file goes, proposing the failed name; cancelling keeps the pages.
        choose("PrintEndE1");
        QCOMPARE(scripted->saveRequests.size(), std::size_t(2));
        QCOMPARE(scripted->saveRequests.back().fileName, QString("out.pdf"));
        QCOMPARE(layout()->pageCount(), 3);
        const QString good = pdf(QStringLiteral("good.pdf"));
        choose("PrintEndE1");
        QCOMPARE(pdfPages(good), 3);
        QCOMPARE(layout()->pageCount(), 0);
        QCOMPARE(form->statusText(), QString("Print Complete!"));
    }

    void aFullCacheRefusesThePageAndKeepsThoseBefore() {
        // The mount lies over the cache folder set by init(), so the document's pages go onto the
        // 2 MiB disk.
        SmallDisk disk(file(QStringLiteral("cache")));  // $XDG_CACHE_HOME
        if (!disk.mounted()) QSKIP("mounting a small tmpfs needs the superuser");
        form->WorkingImage() = gradient(640, 480);
        const QString path = pdf("two.pdf");
        confirmWith(true);
        choose("Print1");
        choose("Print1");
        // Two pages are already kept; only 4 KiB is left for the third.
        disk.fill(4 * 1024);
        choose("Print1");
        QCOMPARE(scripted->errors.size(), 1);
        const QString& error = scripted->errors[0];
        // Page 3 is written first to a ".part" file. The message names that file and the two
        // intact pages before it.
        QVERIFY2(error.startsWith(QStringLiteral("Page 3 could not be kept for printing. Cannot write ")) &&
                     error.contains(QStringLiteral("/page-0003.pdf.part: No space left on device.\n")) &&
                     error.endsWith(QStringLiteral("The 2 pages kept before it are intact: Print End prints them.")),
                 qPrintable(error));
        QVERIFY(form->statusText() != QStringLiteral("Add print page !"));
        QCOMPARE(indicator(), QString("P2"));
        QVERIFY(!windows->Form5->isVisible());
        const QDir kept(qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/qavprint/") +
                        documentFolders().value(0));
        // Nothing half-written is left; the pages kept have their thumbnails beside them.
        QCOMPARE(kept.entryList({QStringLiteral("page-*")}, QDir::Files),
                 (QStringList{"page-0001.pdf", "page-0001.png", "page-0002.pdf", "page-0002.png"}));
        // Print End needs no room in the cache: the kept pages go out whole.
        choose("PrintEndE1");
        QCOMPARE(form->statusText(), QString("Print Complete!"));
        QCOMPARE(pdfPages(path), 2);
        QCOMPARE(documentFolders(), QStringList());
    }

    void pagesLeftByAnEndedRunAreOffered_data() {
        QTest::addColumn<bool>("keep");
        QTest::newRow("kept") << true;
        QTest::newRow("discarded") << false;
    }
    void pagesLeftByAnEndedRunAreOffered() {
        QFETCH(bool, keep);
        confirmWith(true);
        // The path is queued for the first Print but never written, since the run ends before
        // Print End.
        pdf("never written.pdf");
        QList<QImage> printed;
        // The two pages differ, with red ending at column 600 and then at column 40, so the later
        // comparison can tell them apart.
        for (int red : {600, 40}) {
            form->WorkingImage() = halves(640, 480, red);
            choose("Print1");
        }
        const QString folder =
            qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/qavprint/") + documentFolders().value(0);
        // The kept pages are rendered now, before the restart, as the reference for the printed
        // output.
        for (int page = 1; page <= 2; ++page)
            printed << renderPage(folder + QStringLiteral("/page-000%1.pdf").arg(page), 1,
                                  file(QStringLiteral("kept%1").arg(page)));
        // What SIGTERM, SIGHUP or a logout without questions does: nothing is asked, the settings are
        // saved and the pages stay for the next start.
        form->endWithoutQuestions();
        QVERIFY(form->close());
        QCOMPARE(scripted->messages, QStringList());
        QVERIFY(QFileInfo::exists(settingsPath()));
        QCOMPARE(documentFolders().size(), 1);

        // Fresh windows stand in for the next start. Left documents are handed to the main window
        // explicitly.
        startWindows();
        scripted->messageAnswers = {keep ? QMessageBox::Yes : QMessageBox::No};
        form->offerLeftPages(qav::print::takeAbandonedDocuments());
        // Keep in mind the window title and the question are recorded together, joined by "|".
        QCOMPARE(scripted->messages,
                 QStringList{"Qav\u3000print|2 pages kept for printing from an earlier run. Keep them for printing?"});
        // Declining discards the folder, so the indicator stays at P0.
        if (!keep) {
            QCOMPARE(indicator(), QString("P0"));
            QCOMPARE(documentFolders(), QStringList());
            return;
        }
        QCOMPARE(indicator(), QString("P2"));
        // The recovered pages are shown as an open document, in red like any kept pages.
        QVERIFY(indicatorRed());
        // A Print adds to them (this run asks where the document goes first), Print End prints them.
        const QString path = pdf("recovered.pdf");
        form->WorkingImage() = halves(640, 480, 320);
        choose("Print1");
        QCOMPARE(indicator(), QString("P3"));
        choose("PrintEndE1");
        QCOMPARE(form->statusText(), QString("Print Complete!"));
        QCOMPARE(pdfPages(path), 3);
        for (int page = 1; page <= 2; ++page)
            QCOMPARE(renderPage(path, page, file(QStringLiteral("out%1").arg(page))), printed[page - 1]);
        QCOMPARE(documentFolders(), QStringList());
    }

    void keptPagesAreShownAndOneCanBeRemoved() {
        confirmWith(true);
        const QString path = pdf("pages.pdf");
        // A size of 500 makes the picture large enough for the thumbnails to differ.
        control<QLineEdit>(*layout(), "Edit3")->setText(QStringLiteral("500"));  // a picture that shows
        QPushButton* pagesButton = control<QPushButton>(*layout(), "PagesButton");
        // Red, blue, then half and half. Page 2 is the blue one, which is removed below.
        for (int red : {640, 0, 320}) {  // red, blue, half and half
            form->WorkingImage() = halves(640, 480, red);
            choose("Print1");
        }
        const QString folder =
            qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/qavprint/") + documentFolders().value(0);
        QList<QImage> kept;
        // Pages 1 and 3 are the ones expected to remain after page 2 is removed.
        for (int page : {1, 3})
            kept << renderPage(folder + QStringLiteral("/page-000%1.pdf").arg(page), 1,
                               file(QStringLiteral("kept%1").arg(page)));

        QStringList shown, afterRemove;
        QList<QImage> thumbnails;
        bool pagesEnabled = false, removeEnabledAtFirst = true;
        int countAfterPages = 0, countAfterNo = 0;
        // The first removal is answered No, the second Yes.
        scripted->messageAnswers = {QMessageBox::No, QMessageBox::Yes};
        // Runs once for the layout window and again for the pages window that opens inside it from
        // PagesButton. The dialog argument tells the two apart.
        scripted->onModal = [&](QDialog* dialog) -> int {
            if (dialog == layout()) {
                pagesEnabled = pagesButton->isEnabled();
                // The click opens the pages window modally, so this lambda runs again before the
                // click returns.
                QTest::mouseClick(pagesButton, Qt::LeftButton);
                countAfterPages = layout()->pageCount();
                // Rejecting the layout window means this Print's own page is not kept; only the
                // two remaining pages are.
                return QDialog::Rejected;
            }
            // Reached only for the pages window.
            auto* list = control<QListWidget>(*dialog, "PageList");
            for (int i = 0; i < list->count(); ++i) {
                shown << list->item(i)->text();
                // Each item's icon is read back at 160 × 160 and compared by content below.
                thumbnails << list->item(i)->icon().pixmap(160, 160).toImage();
            }
            QPushButton* remove = control<QPushButton>(*dialog, "RemovePageButton");
            removeEnabledAtFirst = remove->isEnabled();  // nothing chosen yet
            // Row 1 is page 2, the blue one.
            list->setCurrentRow(1);
            QTest::mouseClick(remove, Qt::LeftButton);  // No: kept
            countAfterNo = list->count();
            QTest::mouseClick(remove, Qt::LeftButton);  // Yes
            for (int i = 0; i < list->count(); ++i) afterRemove << list->item(i)->text();
            return QDialog::Accepted;
        };
        choose("Print1");
        QVERIFY(pagesEnabled);
        QVERIFY(!removeEnabledAtFirst);
        QCOMPARE(countAfterNo, 3);
        QCOMPARE(countAfterPages, 3);  // two kept, and this print's page
        QCOMPARE(shown, (QStringList{"page 1 of 3", "page 2 of 3", "page 3 of 3"}));
        QCOMPARE(afterRemove, (QStringList{"page 1 of 2", "page 2 of 2"}));
        QCOMPARE(scripted->messages, (QStringList{"Kept pages|Remove page 2 of 3 from the kept pages?",
                                                  "Kept pages|Remove page 2 of 3 from the kept pages?"}));
        // Thumbnails rendered from the pages: the red page and the blue one differ where the picture is.
        QCOMPARE(thumbnails.size(), 3);
        // Page 1 is red and page 2 is blue, so equal thumbnails would mean they were not rendered
        // from the pages.
        QVERIFY(!thumbnails[0].isNull() && thumbnails[0] != thumbnails[1]);
        QCOMPARE(indicator(), QString("P2"));
        choose("PrintEndE1");
        QCOMPARE(pdfPages(path), 2);
        // Pages 1 and 3 print as pages 1 and 2, matching the earlier renders.
        for (int page = 1; page <= 2; ++page)
            QCOMPARE(renderPage(path, page, file(QStringLiteral("left%1").arg(page))), kept[page - 1]);
        // With nothing kept, the button is off.
        scripted->onModal = [&](QDialog*) {
            pagesEnabled = pagesButton->isEnabled();
            return int(QDialog::Rejected);
        };
        choose("Print1");
        QVERIFY(!pagesEnabled);
    }

    void theSetupsPageRangeAndCopiesAreHonoured() {
        confirmWith(true);
        pdf("first choice.pdf");
        // Page 2 is the only red one, so a red printed page must be page 2.
        for (int red : {0, 640, 0}) {  // blue, red, blue
            form->WorkingImage() = halves(640, 480, red);
            choose("Print1");
        }
        // The setup opened while the pages are kept chooses pages none of them has: said, and kept.
        scripted->scriptedPrinter->onSetup = [](QPrinter& printer) {
            printer.setPrintRange(QPrinter::PageRange);
            printer.setPageRanges(QPageRanges::fromString(QStringLiteral("5-6")));
        };
        choose("PrnSetup1");
        const QString path = pdf("range.pdf");
        choose("PrintEndE1");
        QCOMPARE(scripted->errors.size(), 1);
        QVERIFY2(
            scripted->errors[0].startsWith(QStringLiteral(
                "The pages chosen in the printer setup (page range 5-6, all pages) are none of the 3 kept pages.\n")),
            qPrintable(scripted->errors[0]));
        QVERIFY(form->statusText() != QStringLiteral("Print Complete!"));
        QCOMPARE(indicator(), QString("P3"));
        // The queued range.pdf is not written when the range matches no page.
        QVERIFY(!QFileInfo::exists(path));
        // Page 2, twice.
        scripted->scriptedPrinter->onSetup = [](QPrinter& printer) {
            printer.setPrintRange(QPrinter::PageRange);
            printer.setPageRanges(QPageRanges::fromString(QStringLiteral("2-2")));
            printer.setCopyCount(2);
        };
        choose("PrnSetup1");
        // The save answer is set again rather than queued, leaving exactly one answer for this
        // Print End.
        scripted->saveAnswers = {path};
        choose("PrintEndE1");
        QCOMPARE(form->statusText(), QString("Print Complete!"));
        QCOMPARE(pdfPages(path), 2);
        for (int page = 1; page <= 2; ++page)
            QVERIFY(near(renderPage(path, page, file(QStringLiteral("range%1").arg(page))).pixel(30, 40), Qt::red));
    }

    void anotherPaperIsSaidBeforeSending() {
        confirmWith(true);
        pdf("a4.pdf");
        form->WorkingImage() = gradient(64, 48);
        choose("Print1");
        scripted->scriptedPrinter->onSetup = [](QPrinter& printer) {
            // The setup now asks for another paper size than the one the pages were laid out on.
            printer.setPageSize(QPageSize(QPageSize::Letter));
        };
        choose("PrnSetup1");
        const QString path = pdf("letter.pdf");
        // Answering No to the warning keeps the page and sends nothing.
        scripted->messageAnswers = {QMessageBox::No};
        choose("PrintEndE1");
        QCOMPARE(scripted->messages.size(), 1);
        QVERIFY2(scripted->messages[0].startsWith(
                     QStringLiteral("Print|The kept pages are laid out on A4 paper, but PDF file is set for Letter")),
                 qPrintable(scripted->messages[0]));
        QCOMPARE(indicator(), QString("P1"));
        scripted->saveAnswers = {path};
        scripted->messageAnswers = {QMessageBox::Yes};
        choose("PrintEndE1");
        QCOMPARE(form->statusText(), QString("Print Complete!"));
        // 496 × 702 at 60 dpi is the 4960 × 7016-dot page, so the pages keep the size they were
        // laid out on.
        QCOMPARE(renderPage(path, 1, file(QStringLiteral("letter"))).size(), QSize(496, 702));  // still A4
    }

    void theSetupsFileIsReplacedOnlyWhenAgreed_data() {
        QTest::addColumn<bool>("agree");
        QTest::newRow("replace") << true;
        QTest::newRow("keep") << false;
    }
    void theSetupsFileIsReplacedOnlyWhenAgreed() {
        QFETCH(bool, agree);
        const QString path = file(QStringLiteral("setup.pdf"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("kept") > 0);
        old.close();
        // The setup already names an output file, so Print asks to replace it instead of opening
        // the save dialog first.
        scripted->scriptedPrinter->setPdfFileName(path);
        scripted->messageAnswers = {agree ? QMessageBox::Yes : QMessageBox::No};
        form->WorkingImage() = gradient(64, 48);
        confirmWith(false);
        choose("Print1");  // refused: the save dialog, proposing the file, is cancelled
        QCOMPARE(scripted->messages, QStringList{"Print|The file already exists. Replace it?"});
        // Agreeing writes straight to the setup's file. Refusing falls back to the save dialog,
        // which proposes the same name and is cancelled with no answer queued.
        QCOMPARE(scripted->saveRequests.size(), std::size_t(agree ? 0 : 1));
        if (agree) {
            QCOMPARE(pdfPages(path), 1);
        } else {
            QCOMPARE(scripted->saveRequests[0].fileName, QString("setup.pdf"));
            // The refused case leaves the existing file untouched and keeps no page.
            QCOMPARE(contents(path), QByteArray("kept"));
            QCOMPARE(layout()->pageCount(), 0);
        }
    }

    void closingWithKeptPagesAsks_data() {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<bool>("closed");
        // A missing file gives -1 as its page count.
        QTest::addColumn<int>("printedPages");  // -1: no file
        QTest::newRow("print them") << QMessageBox::Yes << true << 2;
        QTest::newRow("discard them") << QMessageBox::No << true << -1;
        QTest::newRow("stay") << QMessageBox::Cancel << false << -1;
    }
    void closingWithKeptPagesAsks() {
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(bool, closed);
        QFETCH(int, printedPages);
        form->WorkingImage() = gradient(64, 48);
        const QString path = pdf(QString::fromUtf8(QTest::currentDataTag()) + QStringLiteral(".pdf"));
        confirmWith(true);
        choose("Print1");
        choose("Print1");
        // The single answer goes to the close question.
        scripted->messageAnswers = {answer};
        choose("Exit1");
        QCOMPARE(scripted->messages.value(0),
                 QString("Qav\u3000print|2 pages are kept for printing. Print them before closing?"));
        // Only Cancel keeps the window open, with the two pages and their folder.
        QCOMPARE(form->isVisible(), !closed);
        QCOMPARE(pdfPages(path), printedPages);
        QCOMPARE(documentFolders().size(), closed ? 0 : 1);
        QCOMPARE(layout()->pageCount(), closed ? 0 : 2);
    }

    void aLogoutAsksAsExitDoesOnlyWhenItMayAsk() {
        form->WorkingImage() = gradient(64, 48);
        pdf("logout.pdf");
        confirmWith(true);
        choose("Print1");
        form->show();
        // Cancel at the close question makes commitSession(true) return false.
        scripted->messageAnswers = {QMessageBox::Cancel};
        QVERIFY(!form->commitSession(true));  // the person stays: the logout is cancelled
        QCOMPARE(scripted->messages,
                 QStringList{"Qav\u3000print|1 page is kept for printing. Print it before closing?"});
        QVERIFY(form->isVisible());
        // When asking is not allowed, no question is added and the settings are written. The pages
        // are left on disk for the next start.
        QVERIFY(form->commitSession(false));  // nobody may be asked
        QCOMPARE(scripted->messages.size(), 1);
        QVERIFY(QFileInfo::exists(settingsPath()));
        // Closing after that session commit asks nothing more.
        QVERIFY(form->close());
        QCOMPARE(scripted->messages.size(), 1);
        startWindows();
        // The document left by this run is found again after the restart.
        QCOMPARE(qav::print::takeAbandonedDocuments().size(), std::size_t(1));
    }

    void printEndShowsTheNoticeAndCountsThePages() {
        form->WorkingImage() = gradient(64, 48);
        pdf("progress.pdf");
        confirmWith(true);
        for (int i = 0; i < 3; ++i) choose("Print1");
        QList<int> shown;
        bool noticeUp = false;
        // Records each progress value, and whether the notice window was showing at any point
        // while the bar moved.
        connect(control<QProgressBar>(*form, "ProgressBar1"), &QProgressBar::valueChanged, this, [&](int value) {
            shown << value;
            noticeUp = noticeUp || windows->Form5->isVisible();
        });
        choose("PrintEndE1");
        QVERIFY(noticeUp);
        // The bar's maximum is the number of pages, three.
        QCOMPARE(control<QProgressBar>(*form, "ProgressBar1")->maximum(), 3);
        QVERIFY2(shown.contains(3), qPrintable(QString::number(shown.size())));
        QVERIFY(!windows->Form5->isVisible());
        // Once printing ends, the bar is reset and the notice is hidden.
        QCOMPARE(control<QProgressBar>(*form, "ProgressBar1")->value(), 0);
    }

    void fewColoursArePrintedLosslessPhotosAsJpeg_data() {
        QTest::addColumn<bool>("photo");
        QTest::newRow("16 colours") << false;
        QTest::newRow("photo") << true;
    }
    void fewColoursArePrintedLosslessPhotosAsJpeg() {
        QFETCH(bool, photo);
        // Two flat colours must be stored losslessly; a gradient is stored as JPEG.
        form->WorkingImage() = photo ? gradient(640, 480) : halves(640, 480, 320);
        const QString path = pdf(QString::fromUtf8(QTest::currentDataTag()) + QStringLiteral(".pdf"));
        confirmWith(false);
        choose("Print1");
        QCOMPARE(pdfPages(path), 1);
        // /DCTDecode is the PDF filter name for JPEG data, so it appears only when the picture was
        // stored as JPEG.
        QCOMPARE(contents(path).contains("/DCTDecode"), photo);
    }

    void aRefusingOrStoppedQueueKeepsThePages() {
        if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("cupsd")).isEmpty() ||
            !QFileInfo::exists(QStringLiteral("/usr/lib/cups/backend/cups-pdf")))
            QSKIP("a private CUPS server with the cups-pdf printer needs the superuser, cups and cups-pdf");
        // Starts the private server, which must run for every step below.
        PdfQueue queue;
        QVERIFY(queue.running());
        // cups-pdf writes its files into this folder, so it must exist beforehand.
        QDir().mkpath(PdfQueue::outbox());
        // The system's printer: the queue's default, "PDF".
        auto systemPrinter = std::make_unique<SystemPrinter>();
        SystemPrinter* cupsPrinter = systemPrinter.get();
        // setPrinter installs the system printer and returns the scripted one. cupsPrinter stays
        // valid while the fixture owns the printer.
        auto scriptedPrinter = setPrinter(std::move(systemPrinter));
        // The guard puts the scripted printer back on every exit, including a failed check that
        // returns early.
        auto restore = qScopeGuard([&] { setPrinter(std::move(scriptedPrinter)); });
        form->WorkingImage() = gradient(64, 48);

        // A queue that rejects jobs: the refusal is shown and the page stays.
        QVERIFY(run(QStringLiteral("cupsreject"), {QStringLiteral("PDF")}));
        confirmWith(false);
        choose("Print1");
        QCOMPARE(scripted->errors.size(), 1);
        QVERIFY2(scripted->errors[0].startsWith(QStringLiteral("The printer PDF did not take the document: ")) &&
                     scripted->errors[0].contains(QStringLiteral("accepting")) &&
                     !scripted->errors[0].contains(QStringLiteral("..")),
                 qPrintable(scripted->errors[0]));
        QVERIFY(form->statusText() != QStringLiteral("Print Complete!"));
        QCOMPARE(indicator(), QString("P1"));
        QVERIFY(run(QStringLiteral("cupsaccept"), {QStringLiteral("PDF")}));
        // One second back, so a PDF stamped within that second is still counted.
        QDateTime since = QDateTime::currentDateTime().addSecs(-1);
        choose("PrintEndE1");
        QCOMPARE(form->statusText(), QString("Print Complete!"));
        QCOMPARE(PdfQueue::pagesArrived(since), 1);

        // The server stops while two pages are kept: Print End fails and keeps them.
        confirmWith(true);
        choose("Print1");
        choose("Print1");
        // The server is stopped with two pages kept, so Print End cannot reach the socket.
        queue.stop();
        choose("PrintEndE1");
        QCOMPARE(scripted->errors.size(), 2);
        QVERIFY2(scripted->errors[1].startsWith(QStringLiteral("The print server ")) &&
                     scripted->errors[1].contains(QStringLiteral("cups.sock cannot be reached.\nThe pages are kept")),
                 qPrintable(scripted->errors[1]));
        QCOMPARE(indicator(), QString("P2"));
        QCOMPARE(documentFolders().size(), 1);
        QVERIFY(queue.start());
        since = QDateTime::currentDateTime().addSecs(-1);
        choose("PrintEndE1");
        // The error count stays at 2, so the retry after restarting raised no new error.
        QCOMPARE(scripted->errors.size(), 2);
        QCOMPARE(form->statusText(), QString("Print Complete!"));
        QCOMPARE(PdfQueue::pagesArrived(since), 2);
        QCOMPARE(documentFolders(), QStringList());

        // A paused queue takes the job and holds it: said so, never "Print Complete!".
        QVERIFY(run(QStringLiteral("cupsdisable"), {QStringLiteral("PDF")}));
        confirmWith(false);
        // Earlier questions are cleared, so only this print's message is counted.
        scripted->messages.clear();
        choose("Print1");
        QCOMPARE(scripted->errors.size(), 2);
        QCOMPARE(scripted->messages.size(), 1);
        QVERIFY2(scripted->messages[0].startsWith(QStringLiteral(
                     "Qav\u3000print|The job was sent to the printer PDF and waits until the printer is resumed")),
                 qPrintable(scripted->messages[0]));
        QVERIFY(!scripted->messages[0].contains(QStringLiteral("..")));
        QVERIFY(form->statusText().startsWith(QStringLiteral("The job was sent")));
        since = QDateTime::currentDateTime().addSecs(-1);
        // Resuming the queue releases the held job, and its one page arrives.
        QVERIFY(run(QStringLiteral("cupsenable"), {QStringLiteral("PDF")}));
        QCOMPARE(PdfQueue::pagesArrived(since), 1);

        // A queue that is gone: said so, and the page stays for another printer.
        QVERIFY(run(QStringLiteral("lpadmin"), {QStringLiteral("-x"), QStringLiteral("PDF")}));
        choose("Print1");
        QCOMPARE(scripted->errors.size(), 3);
        QVERIFY2(scripted->errors[2].startsWith(QStringLiteral("The printer PDF no longer exists.\nThe pages are kept: "
                                                               "Print Setup chooses another printer")),
                 qPrintable(scripted->errors[2]));
        QCOMPARE(indicator(), QString("P1"));
        // Recreates the "PDF" queue, enabled and accepting, so the next step can print.
        QVERIFY(run(QStringLiteral("lpadmin"),
                    {"-p", "PDF", "-E", "-v", "cups-pdf:/", "-m", "lsb/usr/cups-pdf/CUPS-PDF_opt.ppd"}));

        // The setup's page range: page 2 of three.
        confirmWith(true);
        choose("Print1");
        choose("Print1");
        // The range is set straight on the CUPS printer's QPrinter with no setup dialog. It picks
        // page 2 of the three kept pages: the one left from the deleted queue and two new ones.
        cupsPrinter->qprinter().setPrintRange(QPrinter::PageRange);
        cupsPrinter->qprinter().setPageRanges(QPageRanges::fromString(QStringLiteral("2-2")));
        since = QDateTime::currentDateTime().addSecs(-1);
        choose("PrintEndE1");
        QCOMPARE(scripted->errors.size(), 3);
        QCOMPARE(form->statusText(), QString("Print Complete!"));
        QCOMPARE(PdfQueue::pagesArrived(since), 1);
    }

signals:
    void noticeShown();

protected:
    // Watches only for Form5 being shown, and passes every event on to the base class, so nothing
    // is consumed.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched == windows->Form5.get()) emit noticeShown();
        return QObject::eventFilter(watched, event);
    }
};

QOBJECT_TEST(PrintTest)
#include "print_test.moc"
