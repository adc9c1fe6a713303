// The settings binding alone: the file read into a stand-in for the windows and written back from it.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "gui_main.h"
#include "platform/text_codec.h"
#include "scripted_platform.h"
#include "settings/settings_binding.h"

namespace {

// The windows as plain values. A window may show a text otherwise than it was given (a field that
// refuses some characters): `shows` says how the title comes out.
struct FakeWindows : qav::SettingsWindows {
    qav::WindowSettings held;
    std::function<QString(const QString&)> shows;
    qav::WindowSettings settings() const override { return held; }
    void setSettings(const qav::WindowSettings& s) override {
        held = s;
        if (shows) held.title = shows(held.title);
    }
};

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

}  // namespace

class SettingsBindingTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    FakeWindows* windows = nullptr;
    std::unique_ptr<qav::SettingsBinding> binding;

    std::string path(const char* name) const { return toNativePath(dir.filePath(QString::fromLatin1(name))); }

private slots:
    void init() {
        auto fake = std::make_unique<FakeWindows>();
        windows = fake.get();
        binding = std::make_unique<qav::SettingsBinding>(std::move(fake));
    }

    void withoutAFileEveryDefaultGoesInAndWhatTheFileLacksStays() {
        windows->held.titleFont.bold = true;  // a font's style is not in the file
        windows->held.moreOpen = true;
        binding->load(std::nullopt);
        const qav::WindowSettings& s = windows->held;
        QCOMPARE(s.bounds, (qav::WindowBounds{100, 100, 640, 440}));
        QCOMPARE(s.table.rows[0].source, std::string("FFFFFF"));
        QCOMPARE(s.table.title, std::string("FFFFFF"));
        QVERIFY(!s.table.rows[15].enabled);
        QCOMPARE(s.upDowns, (std::array<int, 7>{0, 0, 100, 0, 0, 0, 0}));
        QCOMPARE(s.title, QString("TITLE"));
        QCOMPARE(s.titleFont.name, QString("Arial"));
        QVERIFY(s.titleFont.bold);
        QCOMPARE(s.lineGap, QString("0"));
        QVERIFY(!s.moreOpen);  // an added key's default
        QVERIFY(binding->askToSave());
        QCOMPARE(binding->jpegQuality(), 90);
    }

    void everyValueGoesToItsKeyInOrder() {
        const std::string file = path("all.INI");
        binding->load(std::nullopt);
        qav::WindowSettings& s = windows->held;
        s.bounds = {7, 8, 500, 400};
        s.table.rows[2].target = "0000FF";
        s.table.rows[2].enabled = true;
        s.table.title = "\x95\x5c";  // the bytes as the window keeps them, whatever they are
        s.upDowns = {-1, 2, 300, 4, 5, 6, -32000};
        s.title = QStringLiteral("表題");
        s.titleFont = {QStringLiteral("Serif"), 9, 255};
        s.textFont.size = 30;
        s.lineGap = QStringLiteral("-50");
        s.recentFiles = {"/a b/c.png"};
        binding->save(file);
        const QByteArray text = readAll(QString::fromStdString(file));
        for (const QByteArray& line :
             {QByteArray("[Form]\r\nTop=8\r\nLeft=7\r\nWidth=500\r\nHeight=400\r\n"), QByteArray("Set6=0000FF\r\n"),
              QByteArray("Set31=\x95\x5c\r\n"), QByteArray("chk3=1\r\nchk4=0\r\n"),
              QByteArray("[Prn]\r\nLeft=-1\r\nRight=2\r\nSize=300\r\nTLEFT=4\r\nTRIGHT=5\r\nTITLE=") +
                  QByteArray::fromStdString(toCp932(QStringLiteral("表題"))) + "\r\nELEFT=6\r\nERIGHT=-32000\r\n",
              QByteArray("[PrnFont]\r\nsize=9\r\ncolor=255\r\nname=Serif\r\n"),
              QByteArray("[EditFont]\r\nsize=30\r\ncolor=0\r\nname=Arial\r\ngap=-50\r\n"),
              QByteArray("[Option]\r\nAskToSave=1\r\n"), QByteArray("File1=\"/a b/c.png\"")})
            QVERIFY2(text.contains(line), line.constData());
        // The added keys only once they are used.
        QVERIFY(!text.contains("More="));
        QVERIFY(!text.contains("Tolerance="));
        s.tolerance = 12;
        binding->save(file);
        QVERIFY(readAll(QString::fromStdString(file)).contains("[Set]\r\n"));
        QVERIFY(readAll(QString::fromStdString(file)).contains("Tolerance=12\r\n"));
    }

    // A title whose bytes no text shows exactly (a lone lead byte) goes back as it came while the
    // window shows it unedited; an edit writes the new text.
    void bytesNoTextShowsGoBackUntilEdited_data() {
        QTest::addColumn<bool>("edited");
        QTest::newRow("unedited") << false;
        QTest::newRow("edited") << true;
    }
    void bytesNoTextShowsGoBackUntilEdited() {
        QFETCH(bool, edited);
        const std::string file = path("bytes.INI");
        writeAll(QString::fromStdString(file),
                 "[Prn]\r\nTITLE=ab\x81\r\n[Option]\r\nAskToSave=0\r\nJpegQuality=150\r\n");
        windows->shows = [](const QString& t) { return QString(t).remove(QChar(0xFFFD)); };  // the field drops it
        binding->load(file);
        QVERIFY(!binding->askToSave());
        QCOMPARE(binding->jpegQuality(), 100);
        if (edited) windows->held.title = QStringLiteral("new");
        binding->save(file);
        const QByteArray text = readAll(QString::fromStdString(file));
        QVERIFY(text.contains(edited ? QByteArray("TITLE=new\r\n") : QByteArray("TITLE=ab\x81\r\n")));
        QVERIFY(text.contains("AskToSave=0\r\n"));      // always written, as read
        QVERIFY(text.contains("JpegQuality=150\r\n"));  // never written over
    }

    // At closing, a file that cannot be written is said and the person decides; without a home
    // folder there is nothing to write to.
    void aFailedSaveAsksWhetherToCloseAnyway_data() {
        QTest::addColumn<bool>("hasLocation");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QStringList>("questions");
        const QStringList question{QStringLiteral("Qav\u3000print|Close without saving settings?")};
        QTest::newRow("close anyway") << true << QMessageBox::Yes << true << question;
        QTest::newRow("stay") << true << QMessageBox::No << false << question;
        QTest::newRow("no home folder") << false << QMessageBox::No << true << QStringList();
    }
    void aFailedSaveAsksWhetherToCloseAnyway() {
        QFETCH(bool, hasLocation);
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(bool, closes);
        QFETCH(QStringList, questions);
        ScriptedPlatformScope scripted;
        scripted->messageAnswers = {answer};
        writeAll(dir.filePath(QStringLiteral("file")), "not a folder");
        const std::optional<std::string> location =
            hasLocation ? std::optional(path("file/qavprint.INI")) : std::nullopt;
        binding->load(std::nullopt);
        QCOMPARE(binding->saveOnClose(nullptr, location), closes);
        QCOMPARE(scripted->messages, questions);
        QCOMPARE(scripted->errors.size(), 1);
        QVERIFY2(scripted->errors[0].contains(hasLocation ? QStringLiteral("に書き込めません")
                                                          : QStringLiteral("no home folder")),
                 qPrintable(scripted->errors[0]));
    }
};

QOBJECT_TEST(SettingsBindingTest)
#include "settings_binding_test.moc"
