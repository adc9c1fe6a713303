// The layout window, the text window and the print job, printing into PDF files and through a real
// CUPS queue.
#include <cups/cups.h>
#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProgressBar>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTest>

#include "gui_fixture.h"
#include "gui_main.h"
#include "photo.h"
#include "print/printer.h"
#include "print/qt_printer.h"
#include "print/up_down.h"

namespace {
// The page count pdfinfo reports; -1 when there is no readable PDF.
int pdfPages(const QString& path) {
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {path});
    if (!info.waitForFinished(30000) || info.exitCode() != 0) return -1;
    for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("Pages:"))) return line.mid(6).trimmed().toInt();
    return -1;
}

// A page of the PDF rendered at 60 dpi: one pixel for every ten dots of the 600-dpi page.
QImage renderPage(const QString& pdf, int page, const QString& prefix) {
    QProcess render;
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-f"),
                                              QString::number(page), QStringLiteral("-l"), QString::number(page),
                                              QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, prefix});
    if (!render.waitForFinished(60000) || render.exitCode() != 0) return {};
    return QImage(prefix + QStringLiteral(".png"));
}

bool near(QRgb pixel, QColor expected) {
    return std::abs(qRed(pixel) - expected.red()) < 40 && std::abs(qGreen(pixel) - expected.green()) < 40 &&
           std::abs(qBlue(pixel) - expected.blue()) < 40;
}

// Pictures whose left part is red and right part blue.
qav::Picture halves(int width, int height, int redColumns) {
    qav::Picture picture(width, height, qav::PixelFormat::Bit24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.write(x, y, x < redColumns ? qav::rgb(255, 0, 0) : qav::rgb(0, 0, 255));
    return picture;
}

// The kept documents' folders in the cache folder of the test.
QStringList documentFolders() {
    QDir cache(qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/qavprint"));
    return cache.entryList({QStringLiteral("document-*")}, QDir::Dirs);
}

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A small file system of its own (the superuser mounts a tmpfs), to fill up; empty when that is not
// possible here.
class SmallDisk {
public:
    explicit SmallDisk(const QString& folder) : folder_(folder) {
        QDir().mkpath(folder);
        if (::geteuid() == 0 && run(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=2m", "tmpfs", folder}))
            mounted_ = true;
    }
    ~SmallDisk() {
        if (mounted_) run(QStringLiteral("umount"), {folder_});
    }
    bool mounted() const { return mounted_; }
    // Fills the disk up to all but `room` bytes.
    void fill(qint64 room) {
        QFile filler(folder_ + QStringLiteral("/filler"));
        filler.open(QIODevice::WriteOnly);
        const QByteArray block(4096, 'x');
        for (;;) {
            const QStorageInfo disk(folder_);
            if (disk.bytesAvailable() <= room || filler.write(block) != block.size() || !filler.flush()) break;
        }
    }
    void empty() { QFile::remove(folder_ + QStringLiteral("/filler")); }

private:
    QString folder_;
    bool mounted_ = false;
};

// A private CUPS server with the PDF printer "PDF" (scripts/cups-pdf-queue.sh); its PDF files land in
// the PDF folder of the user's home.
class PdfQueue {
public:
    // The print filters run as the user lp: they must reach the folder, and not every filter takes
    // every character in its path (the test folder's name has an ideographic space).
    PdfQueue() : folder_(QDir::tempPath() + QStringLiteral("/qavprint-cups-XXXXXX")) {
        const QString folder = folder_.path();
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther);
        qputenv("CUPS_SERVER", (folder + QStringLiteral("/cups.sock")).toUtf8());
        cupsSetServer(nullptr);  // libcups reads CUPS_SERVER again
        running_ = start();
    }
    ~PdfQueue() {
        stop();
        qunsetenv("CUPS_SERVER");
        cupsSetServer(nullptr);
    }
    bool running() const { return running_; }
    bool start() { return run(QStringLiteral("bash"), {script(), QStringLiteral("start"), folder_.path()}); }
    void stop() { run(QStringLiteral("bash"), {script(), QStringLiteral("stop"), folder_.path()}); }
    static QString outbox() {
        const passwd* user = ::getpwuid(::geteuid());
        return QString::fromLocal8Bit(user ? user->pw_dir : "/root") + QStringLiteral("/PDF");
    }
    // The pages of the first PDF that arrives in the outbox after `since`, once the queue has no job
    // left; -1 when none comes.
    static int pagesArrived(const QDateTime& since) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60000) {
            QProcess jobs;
            jobs.start(QStringLiteral("lpstat"), {QStringLiteral("-o")});
            if (!jobs.waitForFinished(10000) || !jobs.readAllStandardOutput().trimmed().isEmpty()) {
                QTest::qWait(100);
                continue;
            }
            for (const QFileInfo& pdf : QDir(outbox()).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files))
                if (pdf.lastModified() >= since) {
                    const int pages = pdfPages(pdf.filePath());
                    QFile::remove(pdf.filePath());
                    return pages;
                }
            QTest::qWait(100);
        }
        return -1;
    }

private:
    static QString script() { return QStringLiteral(QAV_SOURCE_DIR "/scripts/cups-pdf-queue.sh"); }
    QTemporaryDir folder_;
    bool running_ = false;
};
}  // namespace

class PrintTest : public QObject, GuiFixture {
    Q_OBJECT

    TForm3* layout() { return windows->Form3.get(); }
    // The person confirms the layout window, with "Page Continue" as given.
    void confirmWith(bool pageContinue) {
        scripted->onModal = [this, pageContinue](QDialog* dialog) {
            if (dialog == layout() && layout()->ui.CheckBox4->isChecked() != pageContinue)
                QTest::mouseClick(layout()->ui.CheckBox4, Qt::LeftButton);
            return int(QDialog::Accepted);
        };
    }
    QString pdf(const QString& name) {
        scripted->saveAnswers.push_back(file(name));
        return file(name);
    }
    QString indicator() const { return control<QLabel>(*form, "Label2")->text(); }
    bool indicatorRed() const {
        return control<QLabel>(*form, "Label2")->palette().color(QPalette::WindowText) == QColor(Qt::red);
    }

private slots:
    void initTestCase() {
        if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
            QSKIP("pdfinfo (poppler-utils) is not installed");
    }
    void init() {
        qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8());
        setUp();
    }
    void cleanup() {
        tearDown();
        qunsetenv("XDG_CACHE_HOME");
    }

    void previewOfAPortraitPage() {
        form->WorkingImage() = gradient(640, 480);
        layout()->setPrinterFigures(4960, 7016, 600);
        layout()->ui.CheckBox1->setChecked(true);
        layout()->FormShow();
        QCOMPARE(layout()->ui.Image1->size(), QSize(141, 200));
        QCOMPARE(layout()->previewLongSide(), 7016);
        QCOMPARE(layout()->ui.Label10->text(), QString("640"));
        QCOMPARE(layout()->ui.Label12->text(), QString("4320"));
        QCOMPARE(layout()->ui.Label14->text(), QString("-16 , -2"));
        QCOMPARE(layout()->ui.Label19->text(), QString::number(layout()->logicalDpiY()));
        QCOMPARE(layout()->pageCount(), 1);
        // The page's outline and the picture's first pixel (0,0 → preview 0,0 is the black edge).
        const QImage& bitmap = layout()->previewBitmap();
        QCOMPARE(bitmap.pixel(0, 100), qRgb(0, 0, 0));
        // The picture covers preview pixels 0..17 × 0..12 and is sampled, not scaled.
        QCOMPARE(bitmap.pixel(5, 5), qav::opaquePixel(form->WorkingImage().read(5 * 640 / 18, 5 * 480 / 13)));
        QCOMPARE(bitmap.pixel(100, 150), qRgb(255, 255, 255));
    }

    void numberBoxesTypingSpinsAndSteps() {
        form->WorkingImage() = gradient(640, 480);
        layout()->setPrinterFigures(4960, 7016, 600);
        QLineEdit* size = layout()->ui.Edit3;
        size->selectAll();
        QTest::keyClicks(size, "300");
        QTest::keyClick(size, Qt::Key_Return);
        QCOMPARE(layout()->ui.Label10->text(), QString("1920"));
        QCOMPARE(layout()->upDownPosition(3), 300);
        QTest::keyClick(size, Qt::Key_Up);  // step 100 at start
        QCOMPARE(size->text(), QString("400"));
        QCOMPARE(layout()->ui.Label11->text(), QString("1920"));
        QTest::mouseClick(layout()->ui.RadioButton1, Qt::LeftButton);
        QTest::keyClick(size, Qt::Key_Down);
        QCOMPARE(size->text(), QString("399"));
        layout()->setUpDownPosition(4, 40000);  // clamped to the spin range
        QCOMPARE(layout()->ui.Edit5->text(), QString("32000"));
        size->setText(QStringLiteral("99999999999"));  // beyond 32 bits: falls back to 100
        QCOMPARE(layout()->ui.Label10->text(), QString("640"));
        // The dialog closes only by its buttons and Esc; Return in a box is not OK.
        layout()->show();
        layout()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(layout()));
        QTest::keyClick(size, Qt::Key_Return);
        QVERIFY(layout()->isVisible());
        QTest::keyClick(size, Qt::Key_Escape);
        QVERIFY(!layout()->isVisible());
        QCOMPARE(layout()->result(), int(QDialog::Rejected));
    }

    void dragAlignAndFit() {
        form->WorkingImage() = gradient(640, 480);
        layout()->setPrinterFigures(4960, 7016, 600);
        layout()->UpdatePreview();
        QTest::mousePress(layout()->ui.Image1, Qt::LeftButton, {}, QPoint(10, 20));
        QCOMPARE(layout()->ui.Label14->text(), QString("10,20"));
        QTest::mouseRelease(layout()->ui.Image1, Qt::LeftButton, {}, QPoint(110, 20));
        QCOMPARE(layout()->ui.Edit1->text(), QString("3508"));
        QCOMPARE(layout()->ui.Edit2->text(), QString("0"));
        QCOMPARE(layout()->ui.Label14->text(), QString("110,20"));
        layout()->ui.Edit3->setText(QStringLiteral("1000"));  // 6400 dots wide
        QTest::mouseClick(layout()->ui.Button6, Qt::LeftButton);
        QCOMPARE(layout()->ui.Edit1->text(), QString("-720"));
        QTest::mouseClick(layout()->ui.Button11, Qt::LeftButton);
        QCOMPARE(layout()->ui.Edit2->text(), QString("2216"));
        QTest::mouseClick(layout()->ui.Button3, Qt::LeftButton);
        QCOMPARE(layout()->ui.Edit3->text(), QString("775"));
        form->WorkingImage() = qav::Picture();
        QTest::mouseClick(layout()->ui.Button4, Qt::LeftButton);  // no picture: unchanged, a beep
        QCOMPARE(layout()->ui.Edit3->text(), QString("775"));
        QCOMPARE(scripted->beeps, 1);
        QVERIFY(!layout()->ui.BitBtn1->isEnabled());
    }

    void fontChoiceChangesTheTitleFontOnlyOnOk() {
        layout()->setPrinterFigures(4960, 7016, 600);
        layout()->ui.CheckBox1->setChecked(true);
        PrintFont big;
        big.name = QStringLiteral("Liberation Serif");
        big.size = 48;
        big.color = 0x0000FF;
        scripted->fontAnswer = big;
        QTest::mouseClick(layout()->ui.Button5, Qt::LeftButton);
        QCOMPARE(layout()->prnFont(), big);
        QCOMPARE(layout()->ui.Label14->text(), QString("-64 , -11"));
        scripted->fontAnswer.reset();
        QTest::mouseClick(layout()->ui.Button5, Qt::LeftButton);
        QCOMPARE(layout()->prnFont(), big);
        QCOMPARE(scripted->fontRequests.size(), std::size_t(2));
    }

    void textWindowLinesAreTheDisplayedLines() {
        TForm6* text = windows->Form6.get();
        QCOMPARE(text->textLines(), QStringList());
        text->show();
        QVERIFY(QTest::qWaitForWindowExposed(text));
        QTest::keyClicks(text->ui.Memo1, "first");
        QTest::keyClick(text->ui.Memo1, Qt::Key_Return);
        QTest::keyClicks(text->ui.Memo1, "second");
        QTest::keyClick(text->ui.Memo1, Qt::Key_Return);
        QCOMPARE(text->textLines(), (QStringList{"first", "second"}));  // no empty last line
        text->ui.Memo1->setPlainText(QString("word ").repeated(60));
        text->resize(300, 200);
        QCoreApplication::processEvents();
        const qsizetype narrow = text->textLines().size();
        text->resize(900, 200);
        QCoreApplication::processEvents();
        const qsizetype wide = text->textLines().size();
        QVERIFY2(narrow > wide && wide > 1, qPrintable(QString("%1 %2").arg(narrow).arg(wide)));
        // Return in the spacing box closes the window with OK.
        text->ui.Edit1->setFocus();
        text->ui.Edit1->selectAll();
        QTest::keyClicks(text->ui.Edit1, "50");
        QTest::keyClick(text->ui.Edit1, Qt::Key_Return);
        QVERIFY(!text->isVisible());
        QCOMPARE(text->result(), int(QDialog::Accepted));
        QCOMPARE(text->lineGapText(), QString("50"));
    }

    void threeContinuedPagesThenPrintEndGiveThreeSheets() {
        form->WorkingImage() = gradient(64, 48);
        const QString path = pdf("three.pdf");
        confirmWith(true);
        QStringList seen;
        for (int i = 0; i < 3; ++i) {
            choose("Print1");
            seen << indicator() + (indicatorRed() ? "r" : "");
            QCOMPARE(form->statusText(), QString("Add print page !"));
        }
        QCOMPARE(seen, (QStringList{"P1r", "P2r", "P3r"}));
        QVERIFY(!QFileInfo::exists(path));  // nothing reaches the printer before the end
        QCOMPARE(documentFolders().size(), 1);
        choose("PrintEndE1");
        QCOMPARE(form->statusText(), QString("Print Complete!"));
        QCOMPARE(indicator(), QString("P0"));
        QVERIFY(!indicatorRed());
        QCOMPARE(pdfPages(path), 3);
        QCOMPARE(documentFolders(), QStringList());
        QCOMPARE(scripted->saveRequests.size(), std::size_t(1));  // asked once, at the first page
        QVERIFY(!windows->Form5->isVisible());
    }

    void continuedPagesEndedByAPrintWithoutContinue() {
        form->WorkingImage() = gradient(64, 48);
        const QString path = pdf("end.pdf");
        confirmWith(true);
        choose("Print1");
        control<QPushButton>(*form, "Button5")->click();
        confirmWith(false);
        choose("Print1");
        QCOMPARE(form->statusText(), QString("Print Complete!"));
        QCOMPARE(layout()->pageCount(), 0);
        QCOMPARE(pdfPages(path), 3);
    }

    void cancelInTheLayoutWindowKeepsTheDocument() {
        form->WorkingImage() = gradient(64, 48);
        const QString path = pdf("kept.pdf");
        confirmWith(true);
        choose("Print1");
        QString whileShown;
        scripted->onModal = [&](QDialog*) {
            whileShown = layout()->ui.Label24->text();
            return int(QDialog::Rejected);
        };
        choose("Print1");
        QCOMPARE(whileShown, QString("2"));
        QCOMPARE(layout()->pageCount(), 1);
        QCOMPARE(indicator(), QString("P1"));
        QCOMPARE(form->statusText(), QString("Add print page !"));
        // Setup is refused while the document is open, and allowed after it ends.
        control<QPushButton>(*form, "Button7")->click();
        QCOMPARE(scripted->messages, QStringList{QString("Qav\u3000print|Now printing. Can't setup!")});
        QCOMPARE(scripted->scriptedPrinter->setups, 0);
        choose("PrintEndE1");
        QCOMPARE(pdfPages(path), 1);
        choose("PrnSetup1");
        QCOMPARE(scripted->scriptedPrinter->setups, 1);
    }

    void printCanselLeavesNothing() {
        form->WorkingImage() = gradient(640, 480);
        const QString path = pdf("cancelled.pdf");
        confirmWith(true);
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
        confirmWith(false);
        choose("Print1");  // the save dialog is cancelled
        QCOMPARE(layout()->pageCount(), 0);
        QCOMPARE(indicator(), QString("P0"));
        QCOMPARE(form->statusText(), QString("Print Cansel!"));
        QCOMPARE(documentFolders(), QStringList());
    }

    void statusTextAndThePicturesPlaceOnThePage_data() {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("redUntil");  // 60-dpi column where red turns blue
        QTest::addColumn<int>("pictureLeft");
        QTest::newRow("inside") << "100"
                                << "(0,0,640,480),(100,200,2020,1640)" << (100 + 960) / 10 << 10;
        QTest::newRow("cropped") << "-300"
                                 << "(100,0,640,480),(0,200,1620,1640)" << 660 / 10 << 0;
    }
    void statusTextAndThePicturesPlaceOnThePage() {
        QFETCH(QString, left);
        QFETCH(QString, status);
        QFETCH(int, redUntil);
        QFETCH(int, pictureLeft);
        form->WorkingImage() = halves(640, 480, 320);
        layout()->ui.Edit1->setText(left);
        layout()->ui.Edit2->setText(QStringLiteral("200"));
        layout()->ui.Edit3->setText(QStringLiteral("300"));
        const QString tag = QString::fromUtf8(QTest::currentDataTag());
        const QString path = pdf(tag + QStringLiteral(".pdf"));
        confirmWith(false);
        QString shownStatus;
        windows->Form5->installEventFilter(this);
        connect(this, &PrintTest::noticeShown, this, [&] { shownStatus = form->statusText(); });
        choose("Print1");
        QCOMPARE(shownStatus, status);
        QCOMPARE(pdfPages(path), 1);
        const QImage page = renderPage(path, 1, file(tag));
        QCOMPARE(page.size(), QSize(496, 702));
        const int y = (200 + 1440 / 2) / 10;
        QVERIFY(near(page.pixel(redUntil - 3, y), Qt::red));
        QVERIFY(near(page.pixel(redUntil + 3, y), Qt::blue));
        QVERIFY(near(page.pixel(pictureLeft + 2, y), Qt::red));
        QVERIFY(near(page.pixel(redUntil, 10), Qt::white));  // above the picture
        if (pictureLeft > 0) QVERIFY(near(page.pixel(pictureLeft - 3, y), Qt::white));
    }

    void titleAndTextArePrintedWithoutThePicture() {
        layout()->ui.CheckBox1->setChecked(true);
        layout()->ui.Edit5->setText(QStringLiteral("600"));
        layout()->ui.Edit6->setText(QStringLiteral("600"));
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
        SmallDisk disk(file(QStringLiteral("small")));
        if (!disk.mounted()) QSKIP("mounting a small tmpfs needs the superuser");
        const QString path = file(QStringLiteral("small/photo.pdf"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("the user's own file") > 0);
        old.close();
        disk.fill(64 * 1024);
        form->WorkingImage() = qavtest::photoLike(1200, 900);
        scripted->saveAnswers = {path};
        scripted->messageAnswers = {QMessageBox::Yes};  // replace it
        confirmWith(false);
        choose("Print1");
        QCOMPARE(scripted->errors.size(), 1);
        QVERIFY2(scripted->errors[0].startsWith(QStringLiteral("Cannot write ") + path + QStringLiteral(": No space")),
                 qPrintable(scripted->errors[0]));
        QVERIFY(form->statusText() != QStringLiteral("Print Complete!"));
        QCOMPARE(layout()->pageCount(), 1);  // kept
        QCOMPARE(indicator(), QString("P1"));
        QVERIFY(!windows->Form5->isVisible());
        QCOMPARE(contents(path), QByteArray("the user's own file"));
        QCOMPARE(QDir(file(QStringLiteral("small"))).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no leftovers
        // With room again, Print End offers the name once more and writes the whole document.
        disk.empty();
        scripted->saveAnswers = {path};
        scripted->messageAnswers = {QMessageBox::Yes};
        choose("PrintEndE1");
        QCOMPARE(scripted->saveRequests.back().fileName, QString("photo.pdf"));
        QCOMPARE(form->statusText(), QString("Print Complete!"));
        QCOMPARE(pdfPages(path), 1);
        QCOMPARE(documentFolders(), QStringList());
        // The next document starts clean.
        const QString next = pdf(QStringLiteral("next.pdf"));
        choose("Print1");
        QCOMPARE(pdfPages(next), 1);
    }

    void aFolderThatCannotBeWrittenIsNamedAndTheNameAskedAgain() {
        form->WorkingImage() = gradient(64, 48);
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
        QCOMPARE(layout()->pageCount(), 2);
        // A Print cannot add to the finished document; it says what to do.
        choose("Print1");
        QCOMPARE(scripted->messages.size(), 1);
        QVERIFY(scripted->messages[0].contains(QStringLiteral("Print End tries again")));
        QCOMPARE(layout()->pageCount(), 2);
        // Print End asks where the file goes, proposing the failed name; cancelling keeps the pages.
        choose("PrintEndE1");
        QCOMPARE(scripted->saveRequests.size(), std::size_t(2));
        QCOMPARE(scripted->saveRequests.back().fileName, QString("out.pdf"));
        QCOMPARE(layout()->pageCount(), 2);
        const QString good = pdf(QStringLiteral("good.pdf"));
        choose("PrintEndE1");
        QCOMPARE(pdfPages(good), 2);
        QCOMPARE(layout()->pageCount(), 0);
        QCOMPARE(form->statusText(), QString("Print Complete!"));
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
        scripted->scriptedPrinter->setPdfFileName(path);
        scripted->messageAnswers = {agree ? QMessageBox::Yes : QMessageBox::No};
        form->WorkingImage() = gradient(64, 48);
        confirmWith(false);
        choose("Print1");  // refused: the save dialog, proposing the file, is cancelled
        QCOMPARE(scripted->messages, QStringList{"Print|The file already exists. Replace it?"});
        QCOMPARE(scripted->saveRequests.size(), std::size_t(agree ? 0 : 1));
        if (agree) {
            QCOMPARE(pdfPages(path), 1);
        } else {
            QCOMPARE(scripted->saveRequests[0].fileName, QString("setup.pdf"));
            QCOMPARE(contents(path), QByteArray("kept"));
            QCOMPARE(layout()->pageCount(), 0);
        }
    }

    void closingWithKeptPagesAsks_data() {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<bool>("closed");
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
        scripted->messageAnswers = {answer};
        choose("Exit1");
        QCOMPARE(scripted->messages.value(0),
                 QString("Qav\u3000print|2 pages are kept for printing. Print them before closing?"));
        QCOMPARE(form->isVisible(), !closed);
        QCOMPARE(pdfPages(path), printedPages);
        QCOMPARE(documentFolders().size(), closed ? 0 : 1);
        QCOMPARE(layout()->pageCount(), closed ? 0 : 2);
    }

    void printEndShowsTheNoticeAndCountsThePages() {
        form->WorkingImage() = gradient(64, 48);
        pdf("progress.pdf");
        confirmWith(true);
        for (int i = 0; i < 3; ++i) choose("Print1");
        QList<int> shown;
        bool noticeUp = false;
        connect(control<QProgressBar>(*form, "ProgressBar1"), &QProgressBar::valueChanged, this, [&](int value) {
            shown << value;
            noticeUp = noticeUp || windows->Form5->isVisible();
        });
        choose("PrintEndE1");
        QVERIFY(noticeUp);
        QCOMPARE(control<QProgressBar>(*form, "ProgressBar1")->maximum(), 3);
        QVERIFY2(shown.contains(3), qPrintable(QString::number(shown.size())));
        QVERIFY(!windows->Form5->isVisible());
        QCOMPARE(control<QProgressBar>(*form, "ProgressBar1")->value(), 0);
    }

    void fewColoursArePrintedLosslessPhotosAsJpeg_data() {
        QTest::addColumn<bool>("photo");
        QTest::newRow("16 colours") << false;
        QTest::newRow("photo") << true;
    }
    void fewColoursArePrintedLosslessPhotosAsJpeg() {
        QFETCH(bool, photo);
        form->WorkingImage() = photo ? gradient(640, 480) : halves(640, 480, 320);
        const QString path = pdf(QString::fromUtf8(QTest::currentDataTag()) + QStringLiteral(".pdf"));
        confirmWith(false);
        choose("Print1");
        QCOMPARE(pdfPages(path), 1);
        QCOMPARE(contents(path).contains("/DCTDecode"), photo);
    }

    void aRefusingOrStoppedQueueKeepsThePages() {
        if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("cupsd")).isEmpty() ||
            !QFileInfo::exists(QStringLiteral("/usr/lib/cups/backend/cups-pdf")))
            QSKIP("a private CUPS server with the cups-pdf printer needs the superuser, cups and cups-pdf");
        PdfQueue queue;
        QVERIFY(queue.running());
        QDir().mkpath(PdfQueue::outbox());
        // The system's printer: the queue's default, "PDF".
        auto scriptedPrinter = setPrinter(std::make_unique<QtPrinter>(QtPrinter::Output::SystemOrPdf));
        auto restore = qScopeGuard([&] { setPrinter(std::move(scriptedPrinter)); });
        form->WorkingImage() = gradient(64, 48);

        // A queue that rejects jobs: the refusal is shown and the page stays.
        QVERIFY(run(QStringLiteral("cupsreject"), {QStringLiteral("PDF")}));
        confirmWith(false);
        choose("Print1");
        QCOMPARE(scripted->errors.size(), 1);
        QVERIFY2(scripted->errors[0].startsWith(QStringLiteral("The printer PDF did not take the document: ")) &&
                     scripted->errors[0].contains(QStringLiteral("accepting")),
                 qPrintable(scripted->errors[0]));
        QVERIFY(form->statusText() != QStringLiteral("Print Complete!"));
        QCOMPARE(indicator(), QString("P1"));
        QVERIFY(run(QStringLiteral("cupsaccept"), {QStringLiteral("PDF")}));
        QDateTime since = QDateTime::currentDateTime().addSecs(-1);
        choose("PrintEndE1");
        QCOMPARE(form->statusText(), QString("Print Complete!"));
        QCOMPARE(PdfQueue::pagesArrived(since), 1);

        // The server stops while two pages are kept: Print End fails and keeps them.
        confirmWith(true);
        choose("Print1");
        choose("Print1");
        queue.stop();
        choose("PrintEndE1");
        QCOMPARE(scripted->errors.size(), 2);
        QVERIFY2(scripted->errors[1].startsWith(QStringLiteral("The printer PDF did not take the document: ")),
                 qPrintable(scripted->errors[1]));
        QCOMPARE(indicator(), QString("P2"));
        QCOMPARE(documentFolders().size(), 1);
        QVERIFY(queue.start());
        since = QDateTime::currentDateTime().addSecs(-1);
        choose("PrintEndE1");
        QCOMPARE(scripted->errors.size(), 2);
        QCOMPARE(form->statusText(), QString("Print Complete!"));
        QCOMPARE(PdfQueue::pagesArrived(since), 2);
        QCOMPARE(documentFolders(), QStringList());
    }

signals:
    void noticeShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched == windows->Form5.get()) emit noticeShown();
        return QObject::eventFilter(watched, event);
    }
};

QOBJECT_TEST(PrintTest)
#include "print_test.moc"
