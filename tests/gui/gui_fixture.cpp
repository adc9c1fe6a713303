#include "gui_fixture.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTest>

#include "image/bmp.h"
#include "image/file_io.h"
#include "jpeg_writer.h"
#include "platform/text_codec.h"

namespace {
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

void GuiFixture::setUp() {
    // A Qt warning fails the test, unless the test declares it with QTest::ignoreMessage or it is
    // one of the offscreen platform's notes below, which say nothing about the program.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^(?!(%1)$)").arg(kPlatformNotes.join(u'|'))));
    scope = std::make_unique<ScriptedPlatformScope>();
    scripted = &**scope;
    windows = createWindows();
    form = windows->Form1.get();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
}

void GuiFixture::tearDown() {
    windows.reset();
    scope.reset();
}
