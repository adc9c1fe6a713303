/*
 * Builds a fresh setting for each window test. setUp points XDG_CONFIG_HOME at a new temporary
 * folder and can put a settings file there; it then installs the scripted platform and starts the
 * windows. tearDown destroys the windows before the platform. The free helpers make gradient
 * pictures and BMP or JPEG files, type text key by key, run a dialog under a two-second guard and
 * read a PDF's page count from pdfinfo.
 */
#include "gui_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include "image/codecs/bmp.h"
#include "image/file_io.h"
#include "jpeg_writer.h"
#include "platform/text_codec.h"

namespace {
// Each entry is a regular expression, hence the escaped parentheses; setUp joins them with '|'
// inside a lookahead, so only a warning that matches one exactly escapes failOnWarning.
const QStringList kPlatformNotes = {
    QStringLiteral("This plugin does not support propagateSizeHints\\(\\)"),
};
}  // namespace

qav::Picture gradient(int width, int height, qav::PixelFormat format) {
    qav::Picture picture(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.write(x, y, qav::rgb(x * 255 / width, y * 255 / height, 128));
    return picture;
}

void writeBmpFile(const QString& path, const qav::Picture& picture) {
    qav::writeFileAtomically(toNativePath(path), qav::writeBmp(picture));
}

void writeJpegFile(const QString& path, int width, int height, bool grey) {
    qav::PixelFormat format = grey ? qav::PixelFormat::Bit8 : qav::PixelFormat::Bit24;
    qav::writeFileAtomically(toNativePath(path), qavtest::encodeJpeg(gradient(width, height, format)));
}

void typeText(QWidget* widget, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high surrogate and the low one after it go as one two-unit event; the i += n - 1 below
        // then skips the low unit.
        const qsizetype n = text[i].isHighSurrogate() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text.mid(i, n), Qt::NoModifier);
        i += n - 1;
    }
}

int execWith(QDialog* dialog, const std::function<void()>& gesture, bool* stuck) {
    *stuck = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, dialog, [dialog, stuck] {
        *stuck = true;
        dialog->done(-1);
    });
    guard.start(2000);
    // Posted before exec blocks, so the gesture runs inside the dialog's own loop; the guard,
    // started first, ends that loop with -1 if the gesture never lets it close.
    QTimer::singleShot(0, dialog, gesture);
    return dialog->exec();
}

QString GuiFixture::settingsPath() const { return configHome->filePath(QStringLiteral("qavprint/qavprint.INI")); }

void GuiFixture::setUp(const std::optional<QByteArray>& settings) {
    // A Qt warning fails the test, unless the test declares it with QTest::ignoreMessage or it is
    // one of the offscreen platform's notes below, which say nothing about the program.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^(?!(%1)$)").arg(kPlatformNotes.join(u'|'))));
    configHome = std::make_unique<QTemporaryDir>();
    // Set before any window exists, so every read or write of the settings file lands in this
    // temporary folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome->path()));
    if (settings) {
        QDir().mkpath(configHome->filePath(QStringLiteral("qavprint")));
        qav::writeFileAtomically(
            toNativePath(settingsPath()),
            std::span(reinterpret_cast<const std::uint8_t*>(settings->data()), std::size_t(settings->size())));
    }
    scope = std::make_unique<ScriptedPlatformScope>();
    scripted = &**scope;
    startWindows();
}

void GuiFixture::startWindows() {
    // The old set is destroyed before createWindows builds the next, so two sets never exist at
    // once.
    windows.reset();
    windows = createWindows();
    form = windows->Form1.get();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
}

void GuiFixture::tearDown() {
    // The windows go first because they were built over the platform that the scope provides.
    windows.reset();
    scope.reset();
}

int pdfPages(const QString& path) {
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {path});
    if (!info.waitForFinished(30000) || info.exitCode() != 0) return -1;
    for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("Pages:"))) return line.mid(6).trimmed().toInt();
    return -1;
}
