// The main window driven offscreen through the scripted platform.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <chrono>
#include <functional>
#include <map>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include <cerrno>

#include "gui_fixture.h"
#include "gui_main.h"
#include "image/codecs/bmp.h"
#include "image/codecs/image_file.h"
#include "image/codecs/jpeg.h"
#include "image/codecs/png.h"
#include "image/file_io.h"
#include "platform/text_codec.h"
#include "shell/picture_view.h"
#include "tiff_pages.h"

namespace {

// Gathers the pieces that writeJpeg hands its callback into one buffer, so a saved file can be
// compared byte for byte with a fresh encoding at a known quality.
std::vector<std::uint8_t> jpegOf(const qav::Picture& picture, int quality) {
    std::vector<std::uint8_t> bytes;
    qav::writeJpeg(
        picture, [&](std::span<const std::uint8_t> piece) { bytes.insert(bytes.end(), piece.begin(), piece.end()); },
        quality);
    return bytes;
}

// A TIFF file of 24-bit pages of these widths, 3 rows each.
void writeTiffPages(const QString& path, const std::vector<std::uint32_t>& widths) {
    std::vector<qavtest::TiffPageShape> pages;
    for (std::uint32_t width : widths) pages.push_back({.width = width, .height = 3});
    qavtest::writeTiffPages(toNativePath(path), pages);
}

}  // namespace

// Each private slot is one test; init and cleanup wrap every function and every data row, so each
// starts with new windows, an empty scripted platform and its own configuration folder.
class MainFormTest : public QObject, GuiFixture {
    Q_OBJECT

    // Closes the window (Exit, the close box) or replaces its picture with the file (Open, a drop).
    void replaceOrClose(const QString& how, const QString& path) {
        // "Exit" and "close box" close the window and ignore path; the others load path, and any
        // how not named here is treated as a drop.
        if (how == "Exit") {
            choose("Exit1");
        } else if (how == "close box") {
            form->close();
        } else if (how == "Open") {
            // The scripted Open dialog answers with this path.
            scripted->openAnswers = {path};
            choose("Open1");
        } else if (how == "Recent") {  // the path must be the second of the recent files
            // Only the second recent item is looked up, so the caller must have opened path just
            // before the file now shown.
            QAction* second = control<QMenu>(*form, "Recent1")->findChild<QAction*>("RecentFile2");
            QVERIFY(second && second->data().toString() == path);
            second->trigger();
        } else {
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(path)});
            // The enter event goes first, as in a real drag, and then the drop at the same point.
            QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(form, &enter);
            QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(form, &drop);
        }
    }

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // With nothing opened, the title is the bare caption prefix, the first tool button is checked
    // with tool mode 0, the zoom is 100 and Image1 keeps a 105 by 105 size.
    void startsInSpuitModeAtHundredPercent() {
        QCOMPARE(form->windowTitle(), TForm1::captionPrefix());
        QVERIFY(form->windowTitle().startsWith("QavPrint Ver 0.19 "));
        QVERIFY(form->windowTitle().endsWith(" - "));
        QVERIFY(control<QToolButton>(*form, "SpeedButton1")->isChecked());
        QCOMPARE(form->document().ToolMode(), 0);
        QCOMPARE(form->DispPercent(), 100);
        QCOMPARE(form->statusText(), QString());
        QVERIFY(!control<QLabel>(*form, "Image2")->isVisible());
        QCOMPARE(control<PictureView>(*form, "Image1")->size(), QSize(105, 105));
        QCOMPARE(windows->Form2->windowTitle(), QString("Color Change Setup"));
        QCOMPARE(windows->Form7->windowTitle(), QString("X,Y"));
        // The depth commands get their keys at the first show.
        QCOMPARE(control<QAction>(*form, "N24bit1")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_2));
        QCOMPARE(control<QAction>(*form, "N1bit11")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_1));
        QCOMPARE(control<QAction>(*form, "m1")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
    }

    // A TForm1 built here is never shown, unlike the fixture's form, so it has neither the depth
    // shortcuts nor a zoom percentage (0).
    void depthShortcutsComeOnlyWithTheFirstShow() {
        TForm1 unshown;
        QVERIFY(control<QAction>(unshown, "N16bit61")->shortcut().isEmpty());
        QCOMPARE(unshown.DispPercent(), 0);
    }

    // The format number follows the file's depth (24-bit 6, 8-bit or grey 3, 1-bit 1). The status
    // adds "JPEG " or "PNG " but nothing for BMP, and it is chosen by the contents: the PNG named
    // scan.jpg reports PNG.
    void openShowsTheFormatInTheStatus_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("format");
        QTest::newRow("colour jpeg") << "photo.jpg"
                                     << "JPEG 6" << 6;
        QTest::newRow("grey jpeg") << "grey.JPEG"
                                   << "JPEG 3" << 3;
        QTest::newRow("24-bit bmp") << "pic24.bmp"
                                    << "6" << 6;
        QTest::newRow("8-bit bmp") << "pic8.BMP"
                                   << "3" << 3;
        QTest::newRow("1-bit bmp") << "pic1.bmp"
                                   << "1" << 1;
        QTest::newRow("png") << "pic.png"
                             << "PNG 6" << 6;
        QTest::newRow("1-bit png named like a jpeg") << "scan.jpg"
                                                     << "PNG 1" << 1;
        QTest::newRow("bmp of a mixed-case name") << "Pic.Bmp"
                                                  << "6" << 6;
    }
    void openShowsTheFormatInTheStatus() {
        QFETCH(QString, name);
        QFETCH(QString, status);
        QFETCH(int, format);
        // Every row writes all eight files, so the row's name can point at any of them.
        writeJpegFile(file("photo.jpg"), 40, 30, false);
        writeJpegFile(file("grey.JPEG"), 40, 30, true);
        writeBmpFile(file("pic24.bmp"), gradient(40, 30));
        writeBmpFile(file("pic8.BMP"), gradient(40, 30, qav::PixelFormat::Bit8));
        writeBmpFile(file("pic1.bmp"), gradient(40, 30, qav::PixelFormat::Bit1));
        writeBmpFile(file("Pic.Bmp"), gradient(40, 30));
        qav::savePngFile(gradient(40, 30), toNativePath(file("pic.png")));
        qav::savePngFile(gradient(40, 30, qav::PixelFormat::Bit1), toNativePath(file("scan.jpg")));
        scripted->openAnswers.push_back(file(name));
        QTest::keyClick(form, Qt::Key_O, Qt::ControlModifier);
        // Ctrl+O must reach the Open dialog exactly once; its filter list is checked only at its
        // two ends.
        QCOMPARE(scripted->openFilters.size(), 1);
        QVERIFY(scripted->openFilters[0].startsWith(
            "すべてのファイル (*.jpg;*.jpeg;*.bmp;*.png;*.tif;*.tiff;*)|*.jpg;*.jpeg;*.bmp;*.png;*.tif;*.tiff|"));
        QVERIFY(scripted->openFilters[0].endsWith(
            "|PNG イメージファイル (*.png)|*.png|TIFF イメージファイル (*.tif;*.tiff)|*.tif;*.tiff"));
        QCOMPARE(scripted->errors, QStringList());
        QCOMPARE(form->statusText(), status);
        QCOMPARE(int(form->WorkingImage().format()), format);
        QCOMPARE(form->windowTitle(), TForm1::captionPrefix() + file(name));
        // At 100 percent the view takes the picture's own size, 40 by 30.
        QCOMPARE(control<PictureView>(*form, "Image1")->size(), QSize(40, 30));
    }

    // notes.Jpg holds plain text, so opening it changes only the caption and the current file
    // name; the picture, its status "6" and its width 10 stay those of a.bmp, with no error.
    void aFileOfNoPictureKindAndNameOnlyChangesTheCaption() {
        writeBmpFile(file("a.bmp"), gradient(10, 10));
        form->OpenImageFile(file("a.bmp"));
        QFile notes(file("notes.Jpg"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("not a picture, and not a name the program reads");
        notes.close();
        form->OpenImageFile(file("notes.Jpg"));
        QCOMPARE(form->windowTitle(), TForm1::captionPrefix() + file("notes.Jpg"));
        QCOMPARE(fromNativePath(form->document().CurrentFileName()), file("notes.Jpg"));
        QCOMPARE(form->statusText(), QString("6"));
        QCOMPARE(form->WorkingImage().width(), 10);
        QCOMPARE(scripted->errors, QStringList());
    }

    void aDamagedFileIsReportedAndChangesNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("bmp") << "bad.bmp" << QByteArray("BM this is not really a bitmap");
        // Begins with the PNG file signature and stops after 18 bytes.
        QTest::newRow("png") << "bad.png" << QByteArray("\x89PNG\r\n\x1a\n cut short", 18);
        // A little-endian TIFF header of 8 bytes with nothing after it.
        QTest::newRow("tiff") << "bad.tif" << QByteArray("II*\0\xff\xff\0\0", 8);
        QTest::newRow("text named png") << "bad.png" << QByteArray("just text");
    }
    void aDamagedFileIsReportedAndChangesNothing() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        writeBmpFile(file("good.bmp"), gradient(12, 8));
        form->OpenImageFile(file("good.bmp"));
        QFile bad(file(name));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write(bytes);
        bad.close();
        scripted->openAnswers.push_back(file(name));
        // Button2 is the Open button; the scripted dialog answers with the damaged file.
        control<QPushButton>(*form, "Button2")->click();
        QCOMPARE(scripted->errors.size(), 1);
        QVERIFY2(scripted->errors[0].contains(name), qPrintable(scripted->errors[0]));
        QCOMPARE(form->statusText(), QString("6"));
        QCOMPARE(form->WorkingImage().width(), 12);
        // The caption follows the chosen name even though the picture stayed good.bmp's 12 by 8.
        QCOMPARE(form->windowTitle(), TForm1::captionPrefix() + file(name));
        // A missing file is reported the same way.
        scripted->openAnswers.push_back(file("missing.jpg"));
        choose("Open1");
        QCOMPARE(scripted->errors.size(), 2);
        QVERIFY(form->isVisible());
    }

    // As the Open command does: a file that cannot be read is reported, and the status is the
    // format's, not the path a drop shows.
    void filesNamedOnTheCommandLineOpenLikeTheOpenCommand() {
        writeBmpFile(file("good.bmp"), gradient(12, 8));
        QFile bad(file("bad.bmp"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("BM this is not really a bitmap");
        bad.close();
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        // The relative name resolves against the folder just made current; the empty entry adds no
        // error, as errors.size() shows.
        openCommandLineFiles(*form, {QStringLiteral("good.bmp"), QString(), file("bad.bmp")});
        // The working folder is restored before any check can leave the test early.
        QDir::setCurrent(before);
        QCOMPARE(scripted->errors.size(), 1);
        QVERIFY2(scripted->errors[0].contains("bad.bmp"), qPrintable(scripted->errors[0]));
        QCOMPARE(form->WorkingImage().width(), 12);
        QCOMPARE(form->statusText(), QString("6"));
        // The caption ends with the last name given, even though that file could not be read.
        QCOMPARE(form->windowTitle(), TForm1::captionPrefix() + file("bad.bmp"));
        openCommandLineFiles(*form, {file("missing.jpg")});
        QCOMPARE(scripted->errors.size(), 2);
        QCOMPARE(fromNativePath(form->document().CurrentFileName()), file("missing.jpg"));
    }

    // A tiny file can ask for a huge picture: its open shows progress, and Esc (pressed and released
    // while it runs) stops it without a message, leaving the picture shown as it was.
    void escDuringALongOpenKeepsThePictureShown() {
        writeBmpFile(file("good.bmp"), gradient(12, 8));
        form->OpenImageFile(file("good.bmp"));
        qav::Picture before = form->WorkingImage();
        // The header asks for 16384 by 16384 pixels, yet the whole file is 1080 bytes.
        const int width = 16384, height = 16384;  // 256 MiB of 8-bit pixels, from 1080 bytes
        QByteArray rle("BM");
        auto put32 = [&rle](quint32 v) {
            for (int i = 0; i < 4; ++i) rle.append(char((v >> (8 * i)) & 0xFF));
        };
        auto put16 = [&rle](quint32 v) {
            for (int i = 0; i < 2; ++i) rle.append(char((v >> (8 * i)) & 0xFF));
        };
        // File size 1080 is the 14-byte file header plus the 40-byte information header plus the
        // 1024-byte palette, plus the two bytes of pixel data below.
        put32(1080), put32(0), put32(14 + 40 + 1024);
        // The 8 bits per pixel and the 256 palette entries match the 256 four-byte colours written
        // next.
        put32(40), put32(width), put32(height), put16(1), put16(8), put32(1), put32(2), put32(0), put32(0), put32(256),
            put32(0);
        // Entry i repeats i in each of its three colour bytes: a grey ramp.
        for (int i = 0; i < 256; ++i) put32(quint32(i) * 0x010101);
        rle.append(char(0)).append(char(1));  // end of picture at once: every pixel black
        QFile huge(file("huge.bmp"));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        huge.write(rle);
        huge.close();
        // An odd maximum, so the checks below show that the stopped open put back the bar's
        // maximum and value.
        control<QProgressBar>(*form, "ProgressBar1")->setMaximum(77);
        bool pressed = false;
        // A zero-delay timer runs only once events are processed; since pressed must be true when
        // click() returns, Esc reached the window during the open itself.
        QTimer::singleShot(0, form, [&] {
            pressed = true;
            QTest::keyClick(form, Qt::Key_Escape);
        });
        scripted->openAnswers.push_back(file("huge.bmp"));
        control<QPushButton>(*form, "Button2")->click();
        QVERIFY(pressed);
        QCOMPARE(scripted->errors, QStringList());
        QVERIFY(form->WorkingImage().sameAs(before));
        // Stopping reports "Stop!" rather than an error, and the picture is still the one from
        // before.
        QCOMPARE(form->statusText(), QString("Stop!"));
        QCOMPARE(form->windowTitle(), TForm1::captionPrefix() + file("huge.bmp"));
        QCOMPARE(control<QProgressBar>(*form, "ProgressBar1")->maximum(), 77);
        QCOMPARE(control<QProgressBar>(*form, "ProgressBar1")->value(), 0);
    }

    // Ctrl+P while a JPEG opens must not show the layout window with the picture about to be replaced
    // (OK would print it under the new file's name): it is refused with a beep, and works once the
    // open has ended.
    void printDuringAnOpenIsRefusedAndWorksAfterIt() {
        writeBmpFile(file("old.bmp"), gradient(12, 8));
        form->OpenImageFile(file("old.bmp"));
        writeJpegFile(file("new.jpg"), 400, 300, false);
        bool sent = false;
        QTimer::singleShot(0, form, [&] {
            // Records that the open was really running when Ctrl+P was sent.
            sent = form->opening();
            QTest::keyClick(form, Qt::Key_P, Qt::ControlModifier);
        });
        scripted->openAnswers.push_back(file("new.jpg"));
        QTest::keyClick(form, Qt::Key_O, Qt::ControlModifier);
        QVERIFY(sent);
        // The refused print showed no modal window, only the single beep.
        QCOMPARE(scripted->modalWindows, QStringList());
        QCOMPARE(scripted->beeps, 1);
        QCOMPARE(form->statusText(), QString("JPEG 6"));
        QVERIFY(!form->opening());
        QString printWidth;
        // From now on each modal window is answered here: the layout window (TForm3) is rejected,
        // so nothing prints, and any other is accepted; Label10 is read while it is up.
        scripted->onModal = [&](QDialog* dialog) {
            printWidth = control<QLabel>(*windows->Form3, "Label10")->text();
            return dialog->objectName() == "TForm3" ? int(QDialog::Rejected) : int(QDialog::Accepted);
        };
        QTest::keyClick(form, Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(scripted->modalWindows, QStringList({"TForm3"}));
        // The layout window shows the new JPEG's width of 400, not the old picture's 12.
        QCOMPARE(printWidth, QString("400"));
        QCOMPARE(scripted->beeps, 1);
    }

private:
    // Whole gestures that give a command of the main window, by name.
    QMimeData droppedFile_;
    // Whole gestures that give a command of the main window, by name; they are sent to the window given.
    using Gesture = std::function<void(TForm1&)>;
    // Built anew on each call, so the data function and the timer in the test can both look a
    // gesture up by the same name.
    std::map<QString, Gesture> commandGestures() {
        // A key gesture defaults to Ctrl plus the key; F1 and F4 pass NoModifier.
        auto key = [](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) -> Gesture {
            return [k, modifiers](TForm1& f) { QTest::keyClick(&f, k, modifiers); };
        };
        // Clicks the named button with the left mouse button.
        auto press = [](const char* button) -> Gesture {
            return [button](TForm1& f) { QTest::mouseClick(control<QAbstractButton>(f, button), Qt::LeftButton); };
        };
        return {
            {"Ctrl+O", key(Qt::Key_O)},
            {"Open button", press("Button2")},
            {"Ctrl+S", key(Qt::Key_S)},
            {"Prn set button", press("Button7")},
            {"Print button", press("Button5")},
            {"Ctrl+I", key(Qt::Key_I)},
            {"Ctrl+V", key(Qt::Key_V)},
            {"Ctrl+Z", key(Qt::Key_Z)},
            {"Ctrl+H", key(Qt::Key_H)},
            {"Setup button", press("Button3")},
            {"Ctrl+G", key(Qt::Key_G)},
            {"Ctrl+2", key(Qt::Key_2)},
            {"Ctrl+T", key(Qt::Key_T)},
            {"Ctrl+L", key(Qt::Key_L)},
            {"F1", key(Qt::Key_F1, Qt::NoModifier)},
            {"F4", key(Qt::Key_F4, Qt::NoModifier)},
            {"Hand button", press("SpeedButton2")},
            {"zoom typed",
             [](TForm1& f) { QTest::keyClick(control<QComboBox>(f, "ComboBox1")->lineEdit(), Qt::Key_5); }},
            {"zoom chosen", [](TForm1& f) { QTest::keyClick(control<QComboBox>(f, "ComboBox1"), Qt::Key_Down); }},
            {"drop",
             [this](TForm1& f) {
                 // Uses the member droppedFile_ so that the test can fill in the dropped URL
                 // before the gesture runs.
                 QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &droppedFile_, Qt::LeftButton, Qt::NoModifier);
                 QCoreApplication::sendEvent(&f, &enter);
                 QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &droppedFile_, Qt::LeftButton, Qt::NoModifier);
                 QCoreApplication::sendEvent(&f, &drop);
             }},
            {"click on the picture",
             [](TForm1& f) { QTest::mouseClick(control<PictureView>(f, "Image1"), Qt::LeftButton, {}, QPoint(2, 2)); }},
        };
    }

private slots:
    // While a picture opens every command but Stop and Exit is refused with one beep and changes
    // nothing: menus, shortcuts, buttons, the tools, the zoom box, a drop, the picture itself.
    void everyCommandDuringAnOpenIsRefused_data() {
        // One row per gesture, tagged by its name, in the map's sorted order.
        QTest::addColumn<QString>("gesture");
        for (const auto& [name, gesture] : commandGestures()) QTest::newRow(qPrintable(name)) << name;
    }
    void everyCommandDuringAnOpenIsRefused() {
        QFETCH(QString, gesture);
        writeBmpFile(file("old.bmp"), gradient(12, 8));
        writeBmpFile(file("other.bmp"), gradient(3, 3));
        // The undo check below needs this state: the later open must not take an undo copy either.
        form->OpenImageFile(file("old.bmp"));  // no undo copy yet, and none is taken below
        // A clipboard picture, so that Ctrl+V has something it could paste.
        scripted->clipboard = QImage(5, 5, QImage::Format_RGB32);
        writeJpegFile(file("new.jpg"), 400, 300, false);
        // The drop row would load other.bmp (3 by 3) if the drop were not refused.
        droppedFile_.setUrls({QUrl::fromLocalFile(file("other.bmp"))});
        bool sent = false;
        QTimer::singleShot(0, form, [&] {
            sent = form->opening();
            // Runs the row's gesture while OpenImageFile below is still reading new.jpg.
            commandGestures().at(gesture)(*form);
        });
        form->OpenImageFile(file("new.jpg"));
        QVERIFY(sent);
        // Exactly one beep, and none of the scripted dialogs, messages, saves, help requests or
        // printer setups were touched.
        QCOMPARE(scripted->beeps, 1);
        QCOMPARE(scripted->errors, QStringList());
        QCOMPARE(scripted->messages, QStringList());
        QCOMPARE(scripted->modalWindows, QStringList());
        QCOMPARE(scripted->openFilters, QStringList());
        QCOMPARE(scripted->saveRequests.size(), std::size_t(0));
        QCOMPARE(scripted->helpFiles, QStringList());
        QCOMPARE(scripted->scriptedPrinter->setups, 0);
        QCOMPARE(form->statusText(), QString("JPEG 6"));
        QCOMPARE(form->windowTitle(), TForm1::captionPrefix() + file("new.jpg"));
        // The open itself finished: 400 by 300 from new.jpg, with the zoom, tool, colour field and
        // Label2 at their starting values.
        QCOMPARE(form->WorkingImage().width(), 400);
        QCOMPARE(form->WorkingImage().height(), 300);
        QVERIFY(form->document().UndoImage().empty());
        QCOMPARE(form->document().ToolMode(), 0);
        QVERIFY(control<QToolButton>(*form, "SpeedButton1")->isChecked());
        QCOMPARE(form->DispPercent(), 100);
        QCOMPARE(control<QComboBox>(*form, "ComboBox1")->currentText(), QString("100"));
        QCOMPARE(control<PictureView>(*form, "Image1")->size(), QSize(400, 300));
        QCOMPARE(control<QLineEdit>(*form, "Edit2")->text(), QString("000000"));
        QCOMPARE(control<QLabel>(*form, "Label2")->text(), QString("P0"));
    }

    // Exit and the close box stop an open first: the window closes at once, the picture as it was.
    void exitDuringAnOpenStopsItFirst_data() {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("File > Exit") << false;
        QTest::newRow("close box") << true;
    }
    void exitDuringAnOpenStopsItFirst() {
        QFETCH(bool, closeBox);
        writeBmpFile(file("old.bmp"), gradient(12, 8));
        form->OpenImageFile(file("old.bmp"));
        writeJpegFile(file("new.jpg"), 400, 300, false);
        QTimer::singleShot(0, form, [&] {
            // Sent while the open below runs, as with the other commands.
            if (closeBox)
                form->close();
            else
                choose("Exit1");
        });
        form->OpenImageFile(file("new.jpg"));
        // The window closed, yet the picture stays old.bmp's width of 12; the stopped open shows
        // "Stop!" and no beep.
        QVERIFY(!form->isVisible());
        QCOMPARE(form->WorkingImage().width(), 12);
        QCOMPARE(form->running(), false);
        QCOMPARE(form->statusText(), QString("Stop!"));
        QCOMPARE(scripted->beeps, 0);
        // Closing during an open still writes the settings file.
        QVERIFY(QFile::exists(settingsPath()));
    }

    void droppingThreeFilesOpensEachAndKeepsTheLastReadable() {
        writeBmpFile(file("one.bmp"), gradient(5, 5));
        // A 4-bit picture, so format 2 below tells that this file was the last one read.
        writeBmpFile(file("two.bmp"), gradient(7, 3, qav::PixelFormat::Bit4));
        QFile bad(file("three.jpg"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a jpeg");
        bad.close();
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(file("one.bmp")), QUrl::fromLocalFile(file("two.bmp")),
                      QUrl::fromLocalFile(file("three.jpg"))});
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form, &enter);
        // The window must accept the drag before the drop can be delivered.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form, &drop);
        QCOMPARE(scripted->errors, QStringList());  // dropped files fail silently
        // three.jpg could not be read, so two.bmp's picture (7 wide) remains, while the caption
        // and the status both show the last dropped path.
        QCOMPARE(form->WorkingImage().width(), 7);
        QCOMPARE(int(form->WorkingImage().format()), 2);
        QCOMPARE(form->windowTitle(), TForm1::captionPrefix() + file("three.jpg"));
        QCOMPARE(form->statusText(), file("three.jpg"));
    }

    void aLongPathIsNotCut() {
        // Segments of 25 characters are appended until the path reaches at least 300 characters.
        QString deep = dir.path();
        while (deep.size() < 300) deep += "/a_rather_long_folder_name";
        QVERIFY(QDir().mkpath(deep));
        writeBmpFile(deep + "/far.bmp", gradient(3, 2));
        // The drop handler is called directly with the long path, and the file name it keeps must
        // be the same full path.
        form->WMDropFiles({deep + "/far.bmp"});
        QCOMPARE(form->WorkingImage().width(), 3);
        QCOMPARE(fromNativePath(form->document().CurrentFileName()), deep + "/far.bmp");
    }

    void saveAsProposesTheNameAndAsksBeforeOverwriting() {
        writeBmpFile(file("scan.bmp"), gradient(9, 4, qav::PixelFormat::Bit8));
        form->OpenImageFile(file("scan.bmp"));
        writeBmpFile(file("taken.bmp"), gradient(2, 2));
        // Two answers because the first overwrite question is answered No, which brings the save
        // dialog back a second time.
        scripted->saveAnswers = {file("taken.bmp"), file("taken.bmp")};
        scripted->messageAnswers = {QMessageBox::No, QMessageBox::Yes};
        QTest::keyClick(form, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(scripted->saveRequests.size(), std::size_t(2));
        // The proposed name is the opened file's base name plus an underscore, in its own folder,
        // with BMP as the default suffix.
        QCOMPARE(scripted->saveRequests[0].fileName, QString("scan_"));
        QCOMPARE(scripted->saveRequests[0].folder, dir.path());
        QCOMPARE(scripted->saveRequests[0].filter,
                 QString("ビットマップ (*.bmp)|*.bmp|PNG イメージファイル (*.png)|*.png|JPEG イメージファイル "
                         "(*.jpg)|*.jpg;*.jpeg|TIFF イメージファイル (*.tif)|*.tif;*.tiff"));
        QCOMPARE(scripted->saveRequests[0].defaultSuffix, QString("BMP"));
        QCOMPARE(scripted->saveRequests[1].fileName, QString("taken.bmp"));
        // One overwrite question per chosen name: No, then Yes.
        QCOMPARE(scripted->messages, QStringList({"Select|Over write OK ?", "Select|Over write OK ?"}));
        QCOMPARE(form->statusText(), QString("Save Complete!"));
        // The saved file must read back as exactly the picture shown.
        auto saved = qav::readBmp(qav::readFileBytes(toNativePath(file("taken.bmp"))), "taken.bmp");
        QVERIFY(saved.sameAs(form->WorkingImage()));
    }

    // The extension of the chosen name decides: .png in any case writes PNG, anything else BMP.
    void saveAsWritesPngForAPngName() {
        writeBmpFile(file("scan.bmp"), gradient(9, 4, qav::PixelFormat::Bit8));
        form->OpenImageFile(file("scan.bmp"));
        scripted->saveAnswers = {file("out.PNG"), file("out.bmp")};
        // Button6 is clicked twice, and each click takes one of the two answers.
        control<QPushButton>(*form, "Button6")->click();
        control<QPushButton>(*form, "Button6")->click();
        QCOMPARE(scripted->errors, QStringList());
        QCOMPARE(form->statusText(), QString("Save Complete!"));
        const auto png = qav::readPictureFile(toNativePath(file("out.PNG")));
        // The reader reports the depth of what was written: "PNG 3" for the 8-bit scan, and a bare
        // "3" for the BMP.
        QCOMPARE(QString::fromStdString(png->statusText), QString("PNG 3"));
        QVERIFY(png->picture.sameAs(form->WorkingImage()));
        const auto bmp = qav::readPictureFile(toNativePath(file("out.bmp")));
        QCOMPARE(QString::fromStdString(bmp->statusText), QString("3"));
    }

    // Each type leaves in its own format, upright and at the resolution it came in; JPEG at the
    // settings file's quality.
    void saveAsWritesEachType() {
        qav::Picture scan = gradient(40, 30);
        // A resolution of 300 on the source file, which each saved type must keep.
        scan.setResolution({300, 300});
        writeBmpFile(file("scan.bmp"), scan);
        form->OpenImageFile(file("scan.bmp"));
        const std::pair<const char*, const char*> types[] = {{"each.jpg", "JPEG 6"},
                                                             {"each.TIF", "TIFF 6"},
                                                             {"each.png", "PNG 6"},
                                                             {"each.bmp", "6"},
                                                             {"each.jpeg", "JPEG 6"}};
        for (const auto& [name, status] : types) {
            scripted->saveAnswers = {file(name)};
            QTest::keyClick(form, Qt::Key_S, Qt::ControlModifier);
            QCOMPARE(scripted->errors, QStringList());
            QCOMPARE(form->statusText(), QString("Save Complete!"));
            const auto saved = qav::readPictureFile(toNativePath(file(name)));
            QVERIFY(saved);
            // The name is appended on both sides, so a failing comparison shows which file it was.
            QCOMPARE(QString::fromStdString(saved->statusText) + " " + name, QString(status) + " " + name);
            QCOMPARE(saved->picture.width(), 40);
            QCOMPARE(saved->picture.resolution().x, 300.0);
        }
        // With no settings file, the JPEG must match an encoding at quality 90 byte for byte.
        QCOMPARE(qav::readFileBytes(toNativePath(file("each.jpg"))), jpegOf(form->WorkingImage(), 90));
    }

    void jpegQualityComesFromTheSettingsFile() {
        // The fixture's windows are replaced by ones that read this settings file with CRLF line
        // ends.
        tearDown();
        setUp(QByteArray("[Option]\r\nJpegQuality=40\r\n"));
        writeBmpFile(file("scan.bmp"), gradient(40, 30));
        form->OpenImageFile(file("scan.bmp"));
        scripted->saveAnswers = {file("low.jpg")};
        choose("SaveAs1");
        QCOMPARE(qav::readFileBytes(toNativePath(file("low.jpg"))), jpegOf(form->WorkingImage(), 40));
    }

    void nextAndPreviousPageOpenThePagesOfATiff() {
        // Before anything is opened there is no page to go to, so only a beep.
        choose("NextPage1");  // nothing opened: no page to go to
        QCOMPARE(scripted->beeps, 1);
        writeTiffPages(file("pages.tif"), {4, 5, 6});
        form->OpenImageFile(file("pages.tif"));
        QCOMPARE(form->statusText(), QString("TIFF 6, page 1 of 3"));
        // Ctrl+PageDown is the next page: page 2 is 5 wide, and the caption keeps the file's path.
        QTest::keyClick(form, Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(form->statusText(), QString("TIFF 6, page 2 of 3"));
        QCOMPARE(form->WorkingImage().width(), 5);
        QCOMPARE(form->windowTitle(), TForm1::captionPrefix() + file("pages.tif"));
        choose("NextPage1");
        QCOMPARE(form->WorkingImage().width(), 6);
        choose("NextPage1");  // past the last page
        QCOMPARE(scripted->beeps, 2);
        QCOMPARE(form->statusText(), QString("TIFF 6, page 3 of 3"));
        // Two steps back from page 3 reach page 1; PrevPage1 then beeps a third time.
        QTest::keyClick(form, Qt::Key_PageUp, Qt::ControlModifier);
        QTest::keyClick(form, Qt::Key_PageUp, Qt::ControlModifier);
        QCOMPARE(form->statusText(), QString("TIFF 6, page 1 of 3"));
        choose("PrevPage1");
        QCOMPARE(scripted->beeps, 3);
        QCOMPARE(scripted->errors, QStringList());
        // A file of one page has no other.
        writeBmpFile(file("one.bmp"), gradient(3, 3));
        // A one-page BMP: NextPage1 gives the fourth beep.
        form->OpenImageFile(file("one.bmp"));
        choose("NextPage1");
        QCOMPARE(scripted->beeps, 4);
    }

    void cancellingSaveLeavesTheStatus() {
        form->setStatus("before");
        scripted->saveAnswers = {file("new.bmp")};
        scripted->messageAnswers = {};
        // Nothing opened: the dialog proposes "_", then nothing is written and the reason is shown.
        QTest::keyClick(form, Qt::Key_S, Qt::ControlModifier);
        // With no file open, the proposed name is "_" and there is no folder.
        QCOMPARE(scripted->saveRequests[0].fileName, QString("_"));
        QCOMPARE(scripted->saveRequests[0].folder, QString());
        QCOMPARE(scripted->errors, QStringList({"There is no picture to save."}));
        QCOMPARE(form->statusText(), QString("before"));
        QVERIFY(!QFile::exists(file("new.bmp")));
        // With no picture, the save stops before any overwrite question is asked.
        QCOMPARE(scripted->messages, QStringList());  // no overwrite question for a save that cannot be
        scripted->errors.clear();
        writeBmpFile(file("keep.bmp"), gradient(4, 4));
        form->OpenImageFile(file("keep.bmp"));
        form->setStatus("before");
        scripted->saveAnswers = {file("keep.bmp")};  // No, then the dialog is cancelled
        // The saved file keeps its width of 4, so nothing was written over it.
        form->SaveImageAs();
        QCOMPARE(form->statusText(), QString("before"));
        QCOMPARE(qav::readBmp(qav::readFileBytes(toNativePath(file("keep.bmp"))), "k").width(), 4);
    }

    void aFailedSaveKeepsTheOldFile() {
        // 100 by 100 pixels of 24 bits are about 30000 bytes, far past the 1000-byte limit.
        writeBmpFile(file("x.bmp"), gradient(100, 100));
        form->OpenImageFile(file("x.bmp"));
        writeBmpFile(file("old.bmp"), gradient(2, 2));
        scripted->saveAnswers = {file("old.bmp")};
        scripted->messageAnswers = {QMessageBox::Yes};
        form->setStatus("before");
        // The file-size limit is passed after 1000 bytes: the write fails half-way, and the program
        // (which ignores SIGXFSZ from its start) goes on.
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = 1000;
        // Only the soft limit is lowered, and it is put back right after the click, before any
        // check can leave the test early.
        setrlimit(RLIMIT_FSIZE, &small);
        control<QPushButton>(*form, "Button6")->click();
        setrlimit(RLIMIT_FSIZE, &saved);
        QCOMPARE(scripted->errors.size(), 1);
        QVERIFY2(scripted->errors[0].contains("old.bmp"), qPrintable(scripted->errors[0]));
        QCOMPARE(form->statusText(), QString("before"));
        // old.bmp still holds its 2 by 2 picture.
        QCOMPARE(qav::readBmp(qav::readFileBytes(toNativePath(file("old.bmp"))), "o").width(), 2);
        // No file matching ".qavprint-*", hidden ones included, is left in the folder after the
        // failed write.
        QCOMPARE(QDir(dir.path()).entryList({".qavprint-*"}, QDir::Files | QDir::Hidden), QStringList());
    }

    void stopAndUndo() {
        // With nothing running, Esc only sets the status.
        QTest::keyClick(form, Qt::Key_Escape);
        QCOMPARE(form->statusText(), QString("Stop!"));
        writeBmpFile(file("u.bmp"), gradient(8, 8));
        form->OpenImageFile(file("u.bmp"));
        choose("UNDOZ1");  // nothing stored yet: the picture empties
        QCOMPARE(form->statusText(), QString("UNDO!"));
        QVERIFY(form->WorkingImage().empty());
        form->OpenImageFile(file("u.bmp"));
        qav::Picture before = form->WorkingImage();
        // Stores the undo copy before the pixel is changed, so Ctrl+Z restores the picture as it
        // was.
        form->document().StoreUndo();
        form->WorkingImage().write(0, 0, qav::rgb(1, 2, 3));
        QTest::keyClick(form, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(form->WorkingImage().sameAs(before));
        // A second undo restores the same stored copy again.
        choose("UNDOZ1");
        QVERIFY(form->WorkingImage().sameAs(before));
    }

    void escapeStopsARunningOperation() {
        writeBmpFile(file("r.bmp"), gradient(20, 50));
        form->OpenImageFile(file("r.bmp"));
        qav::Picture before = form->WorkingImage();
        // Counts every pixel the operation visits, 1000 in all for a 20 by 50 picture.
        int pixels = 0;
        // Esc arrives during the run's first message processing, once the rows (a millisecond each)
        // have taken longer than the window's interval.
        QTimer::singleShot(0, form, [this] { QTest::keyClick(form, Qt::Key_Escape); });
        qav::runLongOperation(*form,
                              qav::chooseRegion(form->document().ToolMode(), 0, 0, 0, 0, 100, form->WorkingImage()),
                              "Invert Complete!", [&](qav::Colour c) {
                                  // Every 20th pixel sleeps a millisecond, so each 20-pixel row
                                  // takes about a millisecond.
                                  if (++pixels % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                  return c ^ 0xFFFFFF;
                              });
        // Stopped early, yet the status is still the run's completion text.
        QCOMPARE(form->statusText(), QString("Invert Complete!"));
        QVERIFY(pixels < 20 * 50);
        QVERIFY(control<PictureView>(*form, "Image1")->isVisible());
        QCOMPARE(control<QProgressBar>(*form, "ProgressBar1")->value(), 0);
        // The bar counted rows (50 of them) and is back at 0.
        QCOMPARE(control<QProgressBar>(*form, "ProgressBar1")->maximum(), 50);
        // The run stored an undo copy, so undo brings back the picture from before it.
        choose("UNDOZ1");
        QVERIFY(form->WorkingImage().sameAs(before));
    }

    void helpAsksForTheFileBesideTheProgram() {
        QTest::keyClick(form, Qt::Key_F1);
        QCOMPARE(scripted->helpFiles.size(), 1);
        // The help file is looked for in the program's own folder.
        QCOMPARE(scripted->helpFiles[0], QCoreApplication::applicationDirPath() + "/qav_prn_hlp.hlp");
    }

    // Exit while a long operation runs stops it at once, then closes the window.
    void exitDuringARunStopsIt() {
        writeBmpFile(file("e.bmp"), gradient(10, 200));
        form->OpenImageFile(file("e.bmp"));
        int rowsDone = 0;
        connect(control<QProgressBar>(*form, "ProgressBar1"), &QProgressBar::valueChanged, form,
                [this, &rowsDone](int row) {
                    rowsDone = std::max(rowsDone, row);
                    if (row == 20) choose("Exit1");
                });
        form->DoColorChange();
        QVERIFY(!form->isVisible());
        QVERIFY2(rowsDone < 30, qPrintable(QString::number(rowsDone)));
        QCOMPARE(form->running(), false);
    }

    // Beside the program (a build folder) first, then the installed data folder; with neither, the
    // place beside the program, which the help viewer reports missing.
    void helpIsFoundBesideTheProgramThenInTheDataFolder() {
        QDir root(dir.path());
        QVERIFY(root.mkpath("bin") && root.mkpath("share/qavprint"));
        const QString bin = root.filePath("bin"), beside = bin + "/qav_prn_hlp.hlp",
                      installed = root.filePath("share/qavprint/qav_prn_hlp.hlp");
        auto make = [](const QString& path) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        };
        // With neither file present, the answer is the path beside the program.
        QCOMPARE(helpFileFor(bin), beside);
        make(installed);
        QCOMPARE(helpFileFor(bin), installed);
        make(beside);
        QCOMPARE(helpFileFor(bin), beside);
    }

    // A changed picture is not given up without a question: Exit, the close box, Open and a drop ask
    // whether to save it first. Yes saves it and goes on only when it was saved; No goes on; Cancel
    // stays with the picture.
    void aChangedPictureIsSavedFirstWhenAsked_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("nameChosen");  // in the save dialog that Yes shows
        QTest::addColumn<bool>("goesOn");
        // Five ways across four answers make 20 rows.
        for (const char* path : {"Exit", "close box", "Open", "Recent", "drop"}) {
            QTest::addRow("%s, Yes", path) << path << int(QMessageBox::Yes) << true << true;
            QTest::addRow("%s, Yes, save cancelled", path) << path << int(QMessageBox::Yes) << false << false;
            QTest::addRow("%s, No", path) << path << int(QMessageBox::No) << false << true;
            QTest::addRow("%s, Cancel", path) << path << int(QMessageBox::Cancel) << false << false;
        }
    }
    void aChangedPictureIsSavedFirstWhenAsked() {
        QFETCH(QString, path);
        QFETCH(int, answer);
        QFETCH(bool, nameChosen);
        QFETCH(bool, goesOn);
        // The fixture's folder stays the same across rows, so a saved.bmp from an earlier row is
        // removed first.
        QFile::remove(file("saved.bmp"));  // the folder serves every row
        writeBmpFile(file("a.bmp"), gradient(8, 6));
        writeBmpFile(file("b.bmp"), gradient(5, 5));
        // b.bmp is opened before a.bmp, so it becomes the second recent file, as the "Recent" way
        // needs.
        form->OpenImageFile(file("b.bmp"));
        form->OpenImageFile(file("a.bmp"));
        QTest::keyClick(form, Qt::Key_N, Qt::ControlModifier);  // Invert
        const qav::Picture changed = form->WorkingImage();
        scripted->messageAnswers = {QMessageBox::StandardButton(answer)};
        if (nameChosen) scripted->saveAnswers = {file("saved.bmp")};
        replaceOrClose(path, file("b.bmp"));
        // Exactly one question, titled with the program's title.
        QCOMPARE(scripted->messages, QStringList({kApplicationTitle + "|The picture has changed. Save it first?"}));
        QCOMPARE(QFile::exists(file("saved.bmp")), nameChosen);
        if (nameChosen) QVERIFY(qav::readBmp(qav::readFileBytes(toNativePath(file("saved.bmp"))), "s").sameAs(changed));
        if (path == "Exit" || path == "close box") {
            QCOMPARE(form->isVisible(), !goesOn);
        } else {
            // Going on loads b.bmp (5 wide); staying keeps a.bmp (8 wide) and its name.
            QCOMPARE(form->WorkingImage().width(), goesOn ? 5 : 8);
            QCOMPARE(fromNativePath(form->document().CurrentFileName()), file(goesOn ? "b.bmp" : "a.bmp"));
        }
    }

    // No question for a picture as it was opened or last saved, nor with AskToSave=0 in the settings
    // file, which keeps that choice.
    void noQuestionForAnUnchangedPictureOrWithAskToSaveOff() {
        writeBmpFile(file("a.bmp"), gradient(8, 6));
        writeBmpFile(file("b.bmp"), gradient(5, 5));
        form->OpenImageFile(file("a.bmp"));
        replaceOrClose("Open", file("b.bmp"));
        QTest::keyClick(form, Qt::Key_N, Qt::ControlModifier);
        scripted->saveAnswers = {file("saved.bmp")};
        // Saving makes the inverted picture count as unchanged, so the drop that follows asks
        // nothing.
        QTest::keyClick(form, Qt::Key_S, Qt::ControlModifier);
        replaceOrClose("drop", file("a.bmp"));
        QCOMPARE(form->WorkingImage().width(), 8);
        QCOMPARE(scripted->messages, QStringList());

        tearDown();
        // A new run that reads AskToSave=0: changed pictures are replaced, and the window closes,
        // with no question.
        setUp(QByteArray("[Option]\r\nAskToSave=0\r\n"));
        form->OpenImageFile(file("a.bmp"));
        QTest::keyClick(form, Qt::Key_N, Qt::ControlModifier);
        replaceOrClose("Open", file("b.bmp"));
        QTest::keyClick(form, Qt::Key_N, Qt::ControlModifier);
        replaceOrClose("Exit", QString());
        QVERIFY(!form->isVisible());
        QCOMPARE(scripted->messages, QStringList());
        QFile settings(settingsPath());
        QVERIFY(settings.open(QIODevice::ReadOnly));
        // Exit writes the settings file again and keeps the AskToSave=0 line.
        QVERIFY(settings.readAll().contains("[Option]\r\nAskToSave=0\r\n"));
    }

    // A picture that its reader could read only in part is shown, and the window says so.
    void aDamagedPictureIsShownWithAWarning() {
        writeJpegFile(file("cut.jpg"), 64, 64, false);
        QFile jpeg(file("cut.jpg"));
        // The file is cut to two thirds of its length, so the decoder runs out of data partway.
        QVERIFY(jpeg.resize(jpeg.size() * 2 / 3));
        form->OpenImageFile(file("cut.jpg"));
        // The picture keeps its full height of 64, and the decoder's own warning is quoted in the
        // message.
        QCOMPARE(form->WorkingImage().height(), 64);
        QCOMPARE(form->statusText(), QString("JPEG 6"));
        QCOMPARE(scripted->messages,
                 QStringList({kApplicationTitle + "|cut.jpg is damaged: the picture is shown as far as it could be "
                                                  "read (Corrupt JPEG data: premature end of data segment)."}));
        QCOMPARE(scripted->errors, QStringList());
    }

    // Saving over a hard-linked file where its file system cannot reserve the space: the picture is
    // saved as a new file, and the window says that the link was split.
    void aSplitHardLinkIsReported() {
        QFile::remove(file("a.bmp"));
        writeBmpFile(file("a.bmp"), gradient(8, 6));
        form->OpenImageFile(file("a.bmp"));
        QFile::remove(file("linked.bmp"));
        // a.bmp and linked.bmp become two names of one file.
        QCOMPARE(
            ::link(QFile::encodeName(file("a.bmp")).constData(), QFile::encodeName(file("linked.bmp")).constData()), 0);
        // Invert: a.bmp gets new contents, its other name keeps the old.
        QTest::keyClick(form, Qt::Key_N, Qt::ControlModifier);
        scripted->saveAnswers = {file("a.bmp")};
        scripted->messageAnswers = {QMessageBox::Yes};  // over write
        // Every space request now fails with EOPNOTSUPP; the previous reserver is put back right
        // after the save.
        const qav::SpaceReserver before = qav::setSpaceReserver([](int, std::uint64_t) { return EOPNOTSUPP; });
        QTest::keyClick(form, Qt::Key_S, Qt::ControlModifier);
        qav::setSpaceReserver(before);
        QCOMPARE(form->statusText(), QString("Save Complete!"));
        // Two messages: first the overwrite question, then the report of the split link.
        QCOMPARE(scripted->messages.size(), 2);
        QVERIFY2(scripted->messages[1].contains("hard links were split"), qPrintable(scripted->messages[1]));
        QVERIFY(qav::readBmp(qav::readFileBytes(toNativePath(file("a.bmp"))), "a").sameAs(form->WorkingImage()));
        // The other name still holds the picture from before the invert.
        QVERIFY(qav::readBmp(qav::readFileBytes(toNativePath(file("linked.bmp"))), "l").sameAs(gradient(8, 6)));
    }

    void setupShowsTheColourWindowAndExitCloses() {
        // Button3 (Setup) shows the colour window TForm2 modally.
        control<QPushButton>(*form, "Button3")->click();
        QCOMPARE(scripted->modalWindows, QStringList({"TForm2"}));
        choose("Exit1");
        QVERIFY(!form->isVisible());
    }

    // Ctrl+Q is Exit's key, also while the zoom box has the focus; the settings are written as Exit writes them.
    void ctrlQExits() {
        control<QComboBox>(*form, "ComboBox1")->lineEdit()->setFocus();
        // The key goes to whatever widget holds the focus, here the zoom box's line edit.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(!form->isVisible());
        QVERIFY(QFile::exists(settingsPath()));
    }

    // The File menu's recent pictures: opened or saved, newest first, at most eight; an item opens
    // its file as Open does; a file that has gone is reported and leaves the list; the list comes
    // back in the next run.
    void recentFilesReopenAndSurviveARestart() {
        // The Recent menu's item texts in order.
        auto items = [this] {
            QStringList texts;
            for (QAction* item : control<QMenu>(*form, "Recent1")->actions()) texts << item->text();
            return texts;
        };
        auto item = [this](int n) {
            return control<QMenu>(*form, "Recent1")->findChild<QAction*>(QStringLiteral("RecentFile%1").arg(n));
        };
        QVERIFY(!control<QMenu>(*form, "Recent1")->menuAction()->isEnabled());
        // Each picture is n pixels wide, so a width shows which file is loaded.
        for (int n = 1; n <= 9; ++n) writeBmpFile(file(QStringLiteral("p%1.bmp").arg(n)), gradient(n, 4));
        for (int n = 1; n <= 9; ++n) form->OpenImageFile(file(QStringLiteral("p%1.bmp").arg(n)));
        // Opening p5.bmp again moves it to the top instead of adding a second entry.
        form->OpenImageFile(file("p5.bmp"));
        scripted->saveAnswers.push_back(file("saved & kept.bmp"));
        choose("SaveAs1");
        // An ampersand in a path is doubled, so it is not read as a menu shortcut; only eight
        // entries stay, so p2 and p1 have been dropped.
        QCOMPARE(items(), QStringList({"&1 " + file("saved && kept.bmp"), "&2 " + file("p5.bmp"),
                                       "&3 " + file("p9.bmp"), "&4 " + file("p8.bmp"), "&5 " + file("p7.bmp"),
                                       "&6 " + file("p6.bmp"), "&7 " + file("p4.bmp"), "&8 " + file("p3.bmp")}));
        // Item 4 is p8.bmp; after it opens, p8 moves to the top and p9 becomes item 4.
        item(4)->trigger();
        QCOMPARE(form->windowTitle(), TForm1::captionPrefix() + file("p8.bmp"));
        QCOMPARE(form->WorkingImage().width(), 8);
        QCOMPARE(items().first(), "&1 " + file("p8.bmp"));

        QVERIFY(QFile::remove(file("p9.bmp")));
        // p9.bmp was just deleted: the attempt is reported, p8 stays loaded, and the list shrinks
        // to 7.
        item(4)->trigger();
        QCOMPARE(scripted->errors.size(), 1);
        QVERIFY2(scripted->errors[0].contains("p9.bmp"), qPrintable(scripted->errors[0]));
        QCOMPARE(form->WorkingImage().width(), 8);
        QCOMPARE(items().size(), 7);
        QVERIFY(!items().join('|').contains("p9.bmp"));

        choose("Exit1");
        startWindows();
        QCOMPARE(items().size(), 7);
        QCOMPARE(items().first(), "&1 " + file("p8.bmp"));
        // After a restart the list is read back from the settings file, from p8 first to p3 last.
        QCOMPARE(fromNativePath(form->recentFiles().back()), file("p3.bmp"));
        QFile ini(settingsPath());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(ini.readAll().contains("[Recent]\r\nFile1=\"" + file("p8.bmp").toUtf8() + "\"\r\n"));
    }

    // A style rule of one window reaches only its own controls: every edit a person can type in, in
    // every window, has the ordinary field background once the windows are owned by the main
    // window (as after their first showing).
    void everyEnabledEditLooksEnabled() {
        const QColor base = QApplication::palette().color(QPalette::Base);
        QDialog* dialogs[] = {windows->Form2.get(), windows->Form3.get(), windows->Form4.get(), windows->Form5.get(),
                              windows->Form6.get(), windows->Form7.get(), windows->Form8.get()};
        QList<QWidget*> shown = {form};
        for (QDialog* dialog : dialogs) {
            // Reparented to the main window with their own window flags kept, so they stay
            // separate windows.
            dialog->setParent(form, dialog->windowFlags());
            dialog->show();
            shown << dialog;
        }
        int checked = 0;
        for (QWidget* window : shown) {
            QVERIFY(QTest::qWaitForWindowExposed(window));
            for (QLineEdit* edit : window->findChildren<QLineEdit*>()) {
                // Only edits that belong to this window itself and that a person can type in are
                // checked.
                if (edit->window() != window || !edit->isVisible() || !edit->isEnabled() || edit->isReadOnly())
                    continue;
                // The field's most common colour inside its frame is its background (the text is thin).
                const QImage drawn = edit->grab().toImage();
                std::map<QRgb, int> count;
                // A 3-pixel margin is skipped, so the frame does not count.
                for (int y = 3; y < drawn.height() - 3; ++y)
                    for (int x = 3; x < drawn.width() - 3; ++x) ++count[drawn.pixel(x, y)];
                const auto most =
                    std::max_element(count.begin(), count.end(), [](auto& a, auto& b) { return a.second < b.second; });
                QVERIFY2(most != count.end() && QColor(most->first) == base,
                         qPrintable(window->objectName() + " " + edit->objectName() + " in " +
                                    edit->parentWidget()->objectName()));
                ++checked;
            }
            window->hide();
        }
        // At least one edit must have been checked.
        QVERIFY(checked > 0);
    }
};

// Adds this class to the list of tests that the shared main program runs.
QOBJECT_TEST(MainFormTest)
#include "main_form_test.moc"
