// The settings file read at the first show of the main window and written when it closes, offscreen.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "gui_fixture.h"
#include "gui_main.h"
#include "platform/text_codec.h"

namespace {

// Qt's findChild returns null when no QLineEdit has that object name, and the tests use the result
// directly, so a renamed control stops the test run instead of failing one comparison.
QLineEdit* colourEdit(TForm2& form, int n) { return form.findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(n)); }
QCheckBox* rowCheck(TForm2& form, int n) { return form.findChild<QCheckBox*>(QStringLiteral("CheckBox%1").arg(n)); }

// An unreadable or missing file yields an empty array, so a comparison against defaultFile fails
// rather than throwing.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file a first close writes when every control holds its default.
QByteArray defaultFile() {
    // Every line ends in CR LF and the [Form] values are the same 100, 100, 640, 440 that
    // checkDefaults expects of the frame geometry.
    QByteArray text = "[Form]\r\nTop=100\r\nLeft=100\r\nWidth=640\r\nHeight=440\r\n[Set]\r\n";
    for (int n = 1; n <= 32; ++n) text += "Set" + QByteArray::number(n) + "=FFFFFF\r\n";
    for (int n = 1; n <= 16; ++n) text += "chk" + QByteArray::number(n) + "=0\r\n";
    // The keys add up to 4 in [Form], 32 plus 16 in [Set], 8 in [Prn], 3 in [PrnFont] and 4 in
    // [EditFont], that is 67.
    text +=
        "[Prn]\r\nLeft=0\r\nRight=0\r\nSize=100\r\nTLEFT=0\r\nTRIGHT=0\r\nTITLE=TITLE\r\nELEFT=0\r\nERIGHT=0\r\n"
        "[PrnFont]\r\nsize=12\r\ncolor=0\r\nname=Arial\r\n"
        "[EditFont]\r\nsize=12\r\ncolor=0\r\nname=Arial\r\ngap=0\r\n"
        "[Option]\r\nAskToSave=1\r\n";  // this program's own, after the 67
    return text;
}

}  // namespace

// Each test calls setUp itself, sometimes with the starting file contents, because some tests
// build the configuration folder by hand; cleanup calls tearDown after every test and data row.
class SettingsTest : public QObject, GuiFixture {
    Q_OBJECT

    TForm2& colours() { return *windows->Form2; }
    TForm3& layout() { return *windows->Form3; }
    TForm6& textEdit() { return *windows->Form6; }

    // Holds the same values as defaultFile, so a first start and a reload of the default file are
    // checked against one list.
    void checkDefaults() {
        QCOMPARE(form->frameGeometry(), QRect(100, 100, 640, 440));
        for (int n = 1; n <= 32; ++n) QCOMPARE(colourEdit(colours(), n)->text(), QString("FFFFFF"));
        for (int n = 1; n <= 16; ++n) QVERIFY(!rowCheck(colours(), n)->isChecked());
        // The up-downs follow the [Prn] keys in file order: Left, Right, Size, TLEFT, TRIGHT,
        // ELEFT, ERIGHT. Only Size starts at 100.
        const int positions[] = {0, 0, 100, 0, 0, 0, 0};
        for (int n = 1; n <= 7; ++n) QCOMPARE(layout().upDownPosition(n), positions[n - 1]);
        QCOMPARE(layout().titleText(), QString("TITLE"));
        // One PrintFont is compared with both the print font and the edit font, since [PrnFont]
        // and [EditFont] hold the same defaults.
        PrintFont arial;
        arial.name = QStringLiteral("Arial");
        arial.size = 12;
        arial.color = 0;
        QCOMPARE(layout().prnFont(), arial);
        QCOMPARE(textEdit().editFont(), arial);
        QCOMPARE(textEdit().lineGapText(), QString("0"));
    }

private slots:
    void cleanup() { tearDown(); }

    void aFirstStartShowsEveryDefaultAndTheCloseWritesThemInOrder() {
        setUp();
        checkDefaults();
        QVERIFY(!QFile::exists(settingsPath()));  // nothing is written before the close
        QVERIFY(form->close());
        QCOMPARE(scripted->errors, QStringList());
        // A byte-for-byte comparison, so the key order, the section order and the CR LF ends are
        // all part of what the test checks.
        QCOMPARE(readAll(settingsPath()), defaultFile());
    }

    void everyValueComesBackAfterARestart() {
        setUp();
        form->move(150, 120);
        form->resize(500, 400);
        // These texts cover an empty text, letters, hex digits, Japanese characters, a double
        // quote, and the characters that INI syntax uses (=, ; and brackets).
        const QString texts[] = {QString(),
                                 QStringLiteral("zz"),
                                 QStringLiteral("0000ff"),
                                 QStringLiteral("赤①髙"),
                                 QStringLiteral("a \" b"),
                                 QStringLiteral("x=y;[z]")};
        // The number appended makes every edit distinct. For example, n = 7 gives texts[1] + "7" =
        // "zz7", and n = 6 gives texts[0] + "6" = "6".
        for (int n = 1; n <= 32; ++n) colourEdit(colours(), n)->setText(texts[n % 6] + QString::number(n));
        colourEdit(colours(), 31)->clear();  // an empty title
        // Rows 3, 6, 9, 12 and 15 are checked and the other eleven are not.
        for (int n = 1; n <= 16; ++n) rowCheck(colours(), n)->setChecked(n % 3 == 0);
        // These are negatives, both extremes of ±32000 and a zero, so that sign and range survive
        // the file.
        const int positions[] = {-5, 32000, -32000, 7, 0, 1234, -1};
        for (int n = 1; n <= 7; ++n) layout().setUpDownPosition(n, positions[n - 1]);
        layout().setTitleText(QStringLiteral("表題 title"));
        PrintFont title{QStringLiteral("ＭＳ Ｐゴシック"), 9, 0x123456};
        // A colour of -1 checks that a negative colour is stored and read back unchanged.
        PrintFont text{QStringLiteral("Liberation Serif"), 30, -1};
        layout().setPrnFont(title);
        textEdit().setEditFont(text);
        textEdit().setLineGapText(QStringLiteral("-50"));
        // Read before the close because the window is gone afterwards. The frame is compared, not
        // the client area, so a restore that adds the frame again would fail.
        const QRect outer = form->frameGeometry();  // the frame included
        QCOMPARE(outer.topLeft(), QPoint(150, 120));
        QVERIFY(form->close());
        QCOMPARE(scripted->errors, QStringList());

        // Starts the windows again over the same folder, so they read the file that the close just
        // wrote.
        startWindows();
        QCOMPARE(form->frameGeometry(), outer);  // neither moved nor grown by its frame
        // Edit 31 was cleared after the loop, so it alone expects an empty text instead of "zz31".
        for (int n = 1; n <= 32; ++n)
            QCOMPARE(colourEdit(colours(), n)->text(), n == 31 ? QString() : texts[n % 6] + QString::number(n));
        for (int n = 1; n <= 16; ++n) QCOMPARE(rowCheck(colours(), n)->isChecked(), n % 3 == 0);
        for (int n = 1; n <= 7; ++n) QCOMPARE(layout().upDownPosition(n), positions[n - 1]);
        QCOMPARE(layout().titleText(), QStringLiteral("表題 title"));
        QCOMPARE(layout().prnFont(), title);
        QCOMPARE(textEdit().editFont(), text);
        QCOMPARE(textEdit().lineGapText(), QStringLiteral("-50"));
        // The Japanese texts are CP932 in the file.
        QVERIFY(readAll(settingsPath()).contains("name=" + QByteArray::fromStdString(toCp932(title.name)) + "\r\n"));
    }

    void aCloseWritesTheWholeFileOnce() {
        // The starting file holds only one key, so the close has to add every other key to it.
        setUp("[Form]\r\nTop=100\r\n");
        colourEdit(colours(), 1)->setText(QStringLiteral("changed"));
        layout().setTitleText(QStringLiteral("new"));
        // Every finished write renames a complete file onto the settings file.
        int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        // The folder is watched, not the file, because a rename puts a new file in place of the
        // old one. IN_MOVED_TO reports each name moved into the folder.
        QVERIFY(::inotify_add_watch(watch, QFile::encodeName(configHome->filePath("qavprint")).constData(),
                                    IN_MOVED_TO) >= 0);
        // The close finishes before the loop below, so its events are already queued. The
        // non-blocking read then returns -1 once the queue is empty, which ends the loop.
        QVERIFY(form->close());
        int renames = 0;
        // The buffer is aligned for inotify_event so that the cast below reads a properly aligned
        // header.
        alignas(inotify_event) char events[64 * 1024];
        for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;)
            for (char* at = events; at < events + n;) {
                // Each record is a fixed header followed by len bytes holding the name with its
                // padding.
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                // len is zero for events about the watched folder itself, so such records are
                // skipped before the name is read.
                if ((event->mask & IN_MOVED_TO) && event->len && QByteArray(event->name) == "qavprint.INI") ++renames;
                at += sizeof(inotify_event) + event->len;
            }
        ::close(watch);
        // A count of two would mean the file was written twice, and zero would mean it was not
        // replaced by a rename.
        QCOMPARE(renames, 1);
        QByteArray after = readAll(settingsPath());
        // Edits from two different windows both reach the single write.
        QVERIFY(after.contains("\r\nSet1=changed\r\n") && after.contains("\r\nTITLE=new\r\n"));
    }

    void aByteOrderMarkDoesNotHideTheFirstSection() {
        setUp("\xEF\xBB\xBF[Form]\r\nTop=150\r\nLeft=120\r\nWidth=600\r\nHeight=400\r\n");
        // QRect takes x first, so Left=120 comes before Top=150.
        QCOMPARE(form->frameGeometry(), QRect(120, 150, 600, 400));
        QVERIFY(form->close());
        QByteArray after = readAll(settingsPath());
        // The byte order mark and the existing Top line stay at the start of the file.
        QVERIFY(after.startsWith("\xEF\xBB\xBF[Form]\r\nTop=150\r\n"));
        // A single [Form] shows that the section after the mark was recognised, not added again as
        // a missing section.
        QCOMPARE(after.count("[Form]"), 1);
    }

    void onlyOuterBlanksAndOnePairOfQuotesAreLost() {
        setUp();
        colourEdit(colours(), 1)->setText(QStringLiteral("  padded  "));
        colourEdit(colours(), 2)->setText(QStringLiteral("\"quoted\""));
        // Trimming gives "\"\"twice\"\"", and dropping one outer pair of quotes leaves
        // "\"twice\"".
        colourEdit(colours(), 3)->setText(QStringLiteral(" \"\"twice\"\" "));
        colourEdit(colours(), 4)->setText(QStringLiteral("in \"side\""));
        QVERIFY(form->close());
        // Each text goes through the file: the close writes it and the restart reads it.
        startWindows();
        QCOMPARE(colourEdit(colours(), 1)->text(), QStringLiteral("padded"));
        QCOMPARE(colourEdit(colours(), 2)->text(), QStringLiteral("quoted"));
        QCOMPARE(colourEdit(colours(), 3)->text(), QStringLiteral("\"twice\""));
        QCOMPARE(colourEdit(colours(), 4)->text(), QStringLiteral("in \"side\""));
    }

    // The file uses LF ends, a comment line, lowercase section names and mixed-case key names.
    void handWrittenValuesAreReadByTheRules() {
        setUp(
            "; written by hand\n"
            "[set]\nCHK1=2\nchk2=-1\nchk3=abc\nchk4=0x1\nchk5=0\nset1=  \"  spaced  \"  \n"
            "[PRN]\nright=-5\nSize=0x20\nTLEFT=$20\nELEFT=70000\nERIGHT=12abc\n"
            "[PrnFont]\ncolor=$FF\nsize=\n"
            "[EditFont]\ngap=  some text  \n");
        // Any readable nonzero number checks the row: 2, -1 and 0x1 do, while "abc" and 0 do not.
        QVERIFY(rowCheck(colours(), 1)->isChecked());
        QVERIFY(rowCheck(colours(), 2)->isChecked());
        QVERIFY(!rowCheck(colours(), 3)->isChecked());
        QVERIFY(rowCheck(colours(), 4)->isChecked());
        QVERIFY(!rowCheck(colours(), 5)->isChecked());
        // The outer blanks are trimmed first, then the pair of quotes is removed, so the blanks
        // inside the quotes stay.
        QCOMPARE(colourEdit(colours(), 1)->text(), QStringLiteral("  spaced  "));
        // Set2 is absent, so it keeps its default.
        QCOMPARE(colourEdit(colours(), 2)->text(), QStringLiteral("FFFFFF"));
        QCOMPARE(layout().upDownPosition(1), 0);   // "Left" is not touched by "Right"
        QCOMPARE(layout().upDownPosition(2), -5);  // "Right" is the picture's Top
        // Size=0x20 is read as hex, giving 32, and TLEFT=$20 gives the same 32.
        QCOMPARE(layout().upDownPosition(3), 32);
        QCOMPARE(layout().upDownPosition(4), 32);
        QCOMPARE(layout().upDownPosition(6), 4464);  // the low 16 bits of 70000
        // Trailing letters make the whole value unreadable, giving 0, not 12.
        QCOMPARE(layout().upDownPosition(7), 0);
        // $FF is read as hex 255.
        QCOMPARE(layout().prnFont().color, 255);
        // An empty value keeps the default of 12.
        QCOMPARE(layout().prnFont().size, 12);
        // The gap is kept as text, so a non-number is kept too, with only its outer blanks
        // trimmed.
        QCOMPARE(textEdit().lineGapText(), QStringLiteral("some text"));
    }

    void textsThatCannotBeShownExactlyGoBackAsTheyCame() {
        // 0x80, 0xA0 and 0xFD are no CP932 characters; 0xED 0x40 is a character with a second code.
        const QByteArray odd = "\x80\xA0\xFD", twin = "\xED\x40";
        // Set1 and Set3 hold the undefined bytes; Set2 and the print font's name hold the twin
        // pair.
        setUp("[Set]\r\nSet1=" + odd + "\r\nSet2=" + twin + "\r\nSet3=" + odd + "\r\n[PrnFont]\r\nname=" + twin +
              "\r\n");
        QVERIFY(QByteArray::fromStdString(toCp932(colourEdit(colours(), 2)->text())) !=
                twin);  // the reason for all this
        // Only Set3 changes, so only its text is encoded anew, and the untouched values must be
        // written back as their original bytes.
        colourEdit(colours(), 3)->setText(QStringLiteral("edited"));
        QVERIFY(form->close());
        QByteArray after = readAll(settingsPath());
        QVERIFY(after.contains("\r\nSet1=" + odd + "\r\nSet2=" + twin + "\r\nSet3=edited\r\n"));
        QVERIFY(after.contains("[PrnFont]\r\nname=" + twin + "\r\n"));
    }

    void aWindowOffTheScreenOrTooSmallIsBroughtBack_data() {
        QTest::addColumn<QByteArray>("keys");
        QTest::addColumn<QRect>("placed");
        // The expected rectangles are built from the available area, which can be smaller than the
        // whole screen.
        QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The right edge is pulled back to the screen's right edge. For example, if screen.right()
        // is 1023, x is 1024 - 640 = 384. Width and height keep their defaults.
        QTest::newRow("far right") << QByteArray("Left=100000\nTop=100\n")
                                   << QRect(screen.right() + 1 - 640, 100, 640, 440);
        QTest::newRow("above") << QByteArray("Left=50\nTop=-3000\n") << QRect(50, screen.top(), 640, 440);
        QTest::newRow("too big") << QByteArray("Left=0\nTop=0\nWidth=90000\nHeight=90000\n")
                                 << QRect(0, 0, screen.width(), screen.height());
    }
    void aWindowOffTheScreenOrTooSmallIsBroughtBack() {
        QFETCH(QByteArray, keys);
        QFETCH(QRect, placed);
        setUp("[Form]\n" + keys);
        // The frame geometry is compared, so the bounds apply to the frame.
        QCOMPARE(form->frameGeometry(), placed);
    }

    void aWindowTooSmallGetsItsMinimum() {
        setUp("[Form]\nWidth=-5\nHeight=0\n");
        // The lower bound taken per dimension is the larger of the set minimum size and the size
        // hint.
        QSize minimum = form->minimumSize().expandedTo(form->minimumSizeHint());
        QVERIFY(minimum.width() > 0 && minimum.height() > 0);
        QCOMPARE(form->size(), minimum);
        // The button is checked to remain visible at that minimum size.
        QVERIFY(control<QPushButton>(*form, "Button2")->isVisible());
    }

    void extraSectionsKeysAndCommentsAreKept() {
        const QByteArray before =
            "; my notes\r\n[Other]\r\nkey=value\r\n\r\n[Form]\r\nTop=100\r\nMine=1\r\n"
            "[Set]\r\n; the title\r\nSet31=x\r\n";
        setUp(before);
        colourEdit(colours(), 31)->setText(QStringLiteral("new title"));
        QVERIFY(form->close());
        QByteArray after = readAll(settingsPath());
        // The missing [Form] keys follow Mine inside their section. Set31 keeps its place and its
        // comment, and the missing [Set] keys follow it from Set1. On failure the whole file is
        // printed.
        QVERIFY2(
            after.startsWith("; my notes\r\n[Other]\r\nkey=value\r\n\r\n[Form]\r\nTop=100\r\nMine=1\r\nLeft=100\r\n"
                             "Width=640\r\nHeight=440\r\n[Set]\r\n; the title\r\nSet31=new title\r\nSet1=FFFFFF\r\n"),
            after.constData());
        QVERIFY(after.endsWith("gap=0\r\n[Option]\r\nAskToSave=1\r\n"));
    }

    void badFilesGiveTheDefaults_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder") << "folder";
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("huge") << "huge";
        QTest::newRow("binary") << "binary";
    }
    void badFilesGiveTheDefaults() {
        QFETCH(QString, kind);
        // The folder is built by hand so that the bad file is in place before the windows start.
        configHome = std::make_unique<QTemporaryDir>();
        QDir().mkpath(configHome->filePath(QStringLiteral("qavprint")));
        QString path = settingsPath();
        QByteArray native = QFile::encodeName(path);
        if (kind == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == "fifo") {
            // Opening a FIFO for reading would wait for a writer, so starting up must not block on
            // it.
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            if (kind == "huge") {
                f.write("[Form]\r\nTop=300\r\n");
                // The file starts with Top=300, yet checkDefaults expects 100, so nothing of a
                // file this size may be read.
                f.resize(qint64(1) << 31);  // sparse: two gigabytes of nothing
            } else {
                QByteArray noise;
                for (int i = 0; i < 100000; ++i) noise += char((i * 7919 + 13) % 256);
                f.write(noise);
            }
        }
        // setUp would make a fresh folder: start the windows over this one.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome->path()));
        // Creates the scripted platform, as setUp would, since setUp itself is not called here.
        scope = std::make_unique<ScriptedPlatformScope>();
        scripted = &**scope;
        startWindows();
        checkDefaults();
        // A bad file is not reported as an error at start-up.
        QCOMPARE(scripted->errors, QStringList());
        if (kind == "binary") {
            QVERIFY(form->close());  // the noise stays, the keys are added
            QByteArray after = readAll(path);
            QVERIFY(after.size() > 100000);
        } else {
            // This answers the question that a refused write raises.
            scripted->messageAnswers.push_back(QMessageBox::Yes);
            QVERIFY(form->close());  // never replaced: its write is refused, and Yes closes
            QCOMPARE(scripted->errors.size(), 1);
        }
    }

    void aRefusedWriteAsksWhetherToCloseAnyway_data() {
        QTest::addColumn<bool>("readOnlyFile");  // otherwise the settings folder cannot be made
        QTest::newRow("folder cannot be made") << false;
        QTest::newRow("read-only file") << true;
    }
    void aRefusedWriteAsksWhetherToCloseAnyway() {
        QFETCH(bool, readOnlyFile);
        // gui.SettingsTest.unprivileged runs this again as an ordinary user.
        if (readOnlyFile && ::geteuid() == 0) QSKIP("the superuser writes read-only files");
        // Only the read-only case starts with a file; the other case has none.
        setUp(readOnlyFile ? std::optional<QByteArray>("[Form]\r\nTop=100\r\n") : std::nullopt);
        QString blocker = readOnlyFile ? settingsPath() : configHome->filePath(QStringLiteral("qavprint"));
        if (readOnlyFile) {
            // Owner read only, so opening the file for writing fails for a non-root user.
            QVERIFY(QFile::setPermissions(blocker, QFileDevice::ReadOwner));
        } else {
            QFile f(blocker);
            QVERIFY(f.open(QIODevice::WriteOnly));  // a file where the folder should be
        }

        // No: the message, the question, and the window stays open.
        QVERIFY(!form->close());
        // The close was refused and the window remains open.
        QVERIFY(form->isVisible());
        QCOMPARE(scripted->errors.size(), 1);
        QVERIFY2(scripted->errors[0].startsWith(settingsPath() + QStringLiteral(" に書き込めません\n")),
                 qPrintable(scripted->errors[0]));
        // Each message is recorded as the title, then |, then the text.
        QCOMPARE(scripted->messages,
                 QStringList(kApplicationTitle + QStringLiteral("|Close without saving settings?")));

        // Once the file can be written, the next close saves every key from the first.
        if (readOnlyFile)
            QVERIFY(QFile::setPermissions(blocker, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        else
            QVERIFY(QFile::remove(blocker));
        // No answer is queued this time, because a write that succeeds asks nothing.
        QVERIFY(form->close());
        QCOMPARE(scripted->errors.size(), 1);
        // The whole default file is written, not only the keys changed since the refused close.
        QCOMPARE(readAll(settingsPath()), defaultFile());

        // Yes closes without saving.
        startWindows();
        // This edit leaves something unsaved when the close is refused.
        colourEdit(colours(), 1)->setText(QStringLiteral("changed"));
        if (readOnlyFile) {
            QVERIFY(QFile::setPermissions(blocker, QFileDevice::ReadOwner));
        } else {
            // The folder is moved away and a file put in its place, so the write is refused again.
            QVERIFY(QDir().rename(configHome->filePath(QStringLiteral("qavprint")),
                                  configHome->filePath(QStringLiteral("moved"))));
            QFile f(blocker);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        scripted->messageAnswers.push_back(QMessageBox::Yes);
        QVERIFY(form->close());
        QVERIFY(!form->isVisible());
        // The second refused write adds exactly one error.
        QCOMPARE(scripted->errors.size(), 2);
    }
};

QOBJECT_TEST(SettingsTest)
#include "settings_test.moc"
