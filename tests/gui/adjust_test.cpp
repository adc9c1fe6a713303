// Grey, invert, colour depth, trimming and the level window, driven from the main window offscreen.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "adjust/canvas_image.h"
#include "gui_fixture.h"
#include "gui_main.h"
#include "memory_limit.h"
#include "shell/picture_view.h"
#include "shell/viewer_rules.h"
#include "widgets/widgets.h"

namespace {
// Builds an opaque Qt colour from the three channels of a qav::Colour, so picture pixels can be
// compared with pixels grabbed from widgets or read from a canvas bitmap.
QRgb toRgb(qav::Colour c) { return qRgb(qav::redOf(c), qav::greenOf(c), qav::blueOf(c)); }
}  // namespace

// Qt Test runs each private slot between init and cleanup, so every test starts from a fresh
// fixture. The helpers reach the level window's widgets by their object names.
class AdjustTest : public QObject, GuiFixture {
    Q_OBJECT

    TForm8& level() { return *windows->Form8; }
    // The level window's controls by their names.
    QScrollBar* bar(const char* name) { return control<QScrollBar>(level(), name); }
    // These line edits show the bar values as text and are read-only, as levelWindowAsDesigned
    // checks.
    QLineEdit* edit(const char* name) { return control<QLineEdit>(level(), name); }
    // The tests read pixels from these canvases through bitmap(), the image the window drew.
    CanvasImage* canvas(const char* name) { return control<CanvasImage>(level(), name); }
    // A left click through QAbstractButton, so the same helper presses push buttons and radio
    // buttons.
    void click(const char* button) { QTest::mouseClick(control<QAbstractButton>(level(), button), Qt::LeftButton); }
    // Goes through the real open path with a BMP written to the fixture's folder. Every call
    // reuses the same name, so each open replaces the file of the last.
    void openPicture(const qav::Picture& picture) {
        writeBmpFile(file("adjust.bmp"), picture);
        form->OpenImageFile(file("adjust.bmp"));
    }
    // Press, move and release on Image1, in the view's own coordinates. With the box tool (F4)
    // this draws the selection, and the tests also drag from the lower right corner to the upper
    // left.
    void drag(QPoint from, QPoint to) {
        QTest::mousePress(control<PictureView>(*form, "Image1"), Qt::LeftButton, {}, from);
        QTest::mouseMove(control<PictureView>(*form, "Image1"), to);
        QTest::mouseRelease(control<PictureView>(*form, "Image1"), Qt::LeftButton, {}, to);
    }
    // The level window shown for real while `use` works it; its result goes back to the command.
    void onLevelWindow(std::function<void()> use) {
        // Replaces running the dialog modally. The result starts at 0, the value of
        // QDialog::Rejected, so a window left without a button reports a rejection.
        scripted->onModal = [use](QDialog* d) {
            d->setResult(0);
            d->show();
            // If the window never shows, `use` does not run and the command sees a rejection.
            if (!QTest::qWaitForWindowExposed(d)) return int(QDialog::Rejected);
            // A failing QCOMPARE inside `use` only returns from that lambda, so the window is
            // still closed and a result still returned.
            use();
            if (d->isVisible()) d->close();  // a window left open is closed with its close box
            // Whatever result the window's buttons set during `use`, or the 0 set above.
            return d->result();
        };
    }
    // Runs body with (nearly) no memory left: all of it is taken in blocks of 64 KB, then of 4 KB,
    // and a few scattered 4 KB blocks are handed back, so small allocations still succeed and no
    // larger one does. True when body let std::bad_alloc escape.
    static bool withMemoryTaken(const std::function<void()>& body) {
        // The reserve comes first so that the vector never has to grow once memory is gone. Every
        // block is freed when filler goes out of scope at return.
        std::vector<std::unique_ptr<char[]>> filler;
        filler.reserve(1'000'000);
        // Allocates blocks of one size until new throws, and swallows that bad_alloc.
        const auto takeAll = [&](std::size_t block) {
            try {
                for (;;) filler.emplace_back(new char[block]);
            } catch (const std::bad_alloc&) {
            }
        };
        return qavtest::runsOutOfMemory(0, [&] {
            // Large blocks first, then 4 KB blocks to fill the gaps the large ones could not use.
            takeAll(64 * 1024);
            takeAll(4 * 1024);
            // Frees up to 16 blocks, each fifth from the end. With 30 blocks it frees indices 29,
            // 24, 19, 14, 9 and 4 and stops at freed = 6, since 6 * 5 is not below 30. The freed
            // space is thus scattered rather than one run.
            for (std::size_t freed = 0; freed < 16 && freed * 5 < filler.size(); ++freed)
                filler[filler.size() - 1 - freed * 5].reset();
            // The body meets the filled heap; the filler is only released when this function
            // returns.
            body();
        });
    }
    // Sends `times` separate key clicks, so each one moves a bar by a single step.
    static void press(QWidget* w, Qt::Key key, int times = 1) {
        for (int i = 0; i < times; ++i) QTest::keyClick(w, key);
    }

private slots:
    // Qt Test calls this before each test slot.
    void init() { setUp(); }
    // Qt Test calls this after each test slot.
    void cleanup() { tearDown(); }

    // The box is dragged from (30,20) to (10,5), yet only x 10..29 and y 5..19 are inverted, so
    // the box is normalised and its far edges are exclusive. XOR with 0xFFFFFF flips every
    // channel, so 0x102030 becomes 0xEFDFCF.
    void greyAndInvertFromTheirKeysInABoxDrawnBackwards() {
        openPicture(gradient(60, 40));
        const qav::Picture before = form->WorkingImage();
        QTest::keyClick(form, Qt::Key_F4);
        drag({30, 20}, {10, 5});
        QTest::keyClick(form, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(form->statusText(), QString("Invert Complete!"));
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x) {
                bool inside = x >= 10 && x < 30 && y >= 5 && y < 20;
                QCOMPARE(form->WorkingImage().read(x, y), inside ? before.read(x, y) ^ 0xFFFFFF : before.read(x, y));
            }
        // After F2 the grey commands reach (59,39), outside the old box, where red then equals
        // blue.
        QTest::keyClick(form, Qt::Key_F2);
        QTest::keyClick(form, Qt::Key_G, Qt::ControlModifier);
        QCOMPARE(form->statusText(), QString("Gray1r1g1b Complete!"));
        QTest::keyClick(form, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(form->statusText(), QString("Gray30r59g11b Complete!"));
        qav::Colour c = form->WorkingImage().read(59, 39);
        QCOMPARE(qav::redOf(c), qav::blueOf(c));
        QVERIFY(form->document().UndoImage().width() == 60);
    }

    // Ctrl+8 reduces the colours and Ctrl+2 returns to 24 bits with the reduced colours kept.
    // Ctrl+3 and Ctrl+7 leave both the picture and the old status text as they were.
    void depthKeysRoundTripAndTheUnassignedOnesDoNothing() {
        openPicture(gradient(33, 20));
        const qav::Picture full = form->WorkingImage();
        QTest::keyClick(form, Qt::Key_8, Qt::ControlModifier);
        QCOMPARE(form->statusText(), QString("8bitColor Complete!"));
        QCOMPARE(form->WorkingImage().format(), qav::PixelFormat::Bit8);
        const qav::Picture reduced = form->WorkingImage();
        QTest::keyClick(form, Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(form->statusText(), QString("24bitColor Complete!"));
        QCOMPARE(form->WorkingImage().format(), qav::PixelFormat::Bit24);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 33; ++x) QCOMPARE(form->WorkingImage().read(x, y), reduced.read(x, y));
        QVERIFY(!form->WorkingImage().sameAs(full));  // only Undo brings the full colours back, and not now
        const qav::Picture now = form->WorkingImage();
        for (Qt::Key key : {Qt::Key_3, Qt::Key_7}) QTest::keyClick(form, key, Qt::ControlModifier);
        QCOMPARE(form->statusText(), QString("24bitColor Complete!"));
        QVERIFY(form->WorkingImage().sameAs(now));
        // Converting a 24-bit picture to 24 bits still stores an undo copy, which equals the
        // unchanged picture.
        QTest::keyClick(form, Qt::Key_2, Qt::ControlModifier);  // same depth: a new undo copy, no change
        QVERIFY(form->document().UndoImage().sameAs(now));
        struct Step {
            Qt::Key key;
            qav::PixelFormat format;
            const char* text;
        };
        // Each step converts the previous step's result, so Ctrl+M starts here from a 1-bit
        // picture.
        for (Step s : {Step{Qt::Key_6, qav::PixelFormat::Bit16, "16bitColor Complete!"},
                       Step{Qt::Key_5, qav::PixelFormat::Bit15, "15bitColor Complete!"},
                       Step{Qt::Key_4, qav::PixelFormat::Bit4, "4bitColor Complete!"},
                       Step{Qt::Key_1, qav::PixelFormat::Bit1, "1bitColor Complete!"},
                       Step{Qt::Key_M, qav::PixelFormat::Bit1, "Monochrome Complete!"}}) {
            QTest::keyClick(form, s.key, Qt::ControlModifier);
            QCOMPARE(form->statusText(), QString(s.text));
            QCOMPARE(form->WorkingImage().format(), s.format);
        }
    }

    // The bar follows the rows of a long conversion and is empty again when it ends.
    void depthConversionShowsProgressAndEndsAtZero() {
        // 1200 rows, so the bar's maximum is expected to be the row count.
        openPicture(gradient(1500, 1200));
        // Records every value the bar takes during the conversion.
        QSignalSpy moved(control<QProgressBar>(*form, "ProgressBar1"), &QProgressBar::valueChanged);
        QTest::keyClick(form, Qt::Key_4, Qt::ControlModifier);
        QCOMPARE(form->statusText(), QString("4bitColor Complete!"));
        QCOMPARE(control<QProgressBar>(*form, "ProgressBar1")->value(), 0);
        QCOMPARE(control<QProgressBar>(*form, "ProgressBar1")->maximum(), 1200);
        int last = 0;
        // The last recorded value, the reset to 0, is skipped. All the others must rise strictly
        // and stay at most 1200.
        for (int i = 0; i + 1 < moved.size(); ++i) {
            const int value = moved[i][0].toInt();
            QVERIFY(value > last && value <= 1200);
            last = value;
        }
    }

    // Only row 0 is set to 254 grey; the picture is read at (0,0), which the two commands turn
    // black and white respectively.
    void monochromeAgainstOneBitOnPaleGrey() {
        qav::Picture pale(4, 2, qav::PixelFormat::Bit24);
        for (int x = 0; x < 4; ++x) pale.write(x, 0, qav::rgb(254, 254, 254));
        openPicture(pale);
        choose("m1");
        QCOMPARE(form->WorkingImage().format(), qav::PixelFormat::Device);
        QCOMPARE(form->WorkingImage().read(0, 0), qav::rgb(0, 0, 0));
        // Restores the pale 24-bit picture, so the second command starts from the same input as
        // the first.
        form->UNDOZ1Click();
        choose("N1bit11");
        QCOMPARE(form->WorkingImage().read(0, 0), qav::rgb(255, 255, 255));
    }

    // F4 first, so the box tool is active. The texts and actions pair by index, 11 of each.
    void withNoPictureEveryCommandCompletes() {
        QTest::keyClick(form, Qt::Key_F4);
        const char* texts[] = {"Gray1r1g1b Complete!", "Gray30r59g11b Complete!", "Invert Complete!",
                               "24bitColor Complete!", "16bitColor Complete!",    "15bitColor Complete!",
                               "8bitColor Complete!",  "4bitColor Complete!",     "1bitColor Complete!",
                               "Monochrome Complete!", "Triming Complete!"};
        const char* actions[] = {"GrayG1", "gray3059111", "Invert1", "N24bit1", "N16bit61", "N15bit51",
                                 "N8bit1", "N4bit1",      "N1bit11", "m1",      "Triming1"};
        // The bar stays empty and still: a maximum equal to its minimum would make it an endless
        // "busy" animation, also through the opens that follow.
        QProgressBar* bar = control<QProgressBar>(*form, "ProgressBar1");
        // A maximum equal to the minimum would be Qt's busy mode, so idle means a proper range
        // with the value at its minimum.
        auto idle = [bar] { return bar->maximum() > bar->minimum() && bar->value() == bar->minimum(); };
        for (int i = 0; i < 11; ++i) {
            // Cleared before each command, so each comparison proves the command wrote its own
            // text.
            form->setStatus("");
            choose(actions[i]);
            QCOMPARE(form->statusText(), QString(texts[i]));
            QVERIFY(form->WorkingImage().empty());
            QVERIFY2(idle(), texts[i]);
        }
        QVERIFY(scripted->errors.isEmpty());
        // Opening a picture after all the empty runs must leave the bar idle as well.
        openPicture(gradient(20, 10));
        QVERIFY(idle());
    }

    // Undo brings the display back to the restored picture's size: after an empty trim the picture
    // shows again, and after undoing a trim it is not stretched, so the Spuit reads what is shown.
    void undoingATrimShowsThePictureAtItsOwnSize() {
        // At zoom 200 the 60x45 picture shows as 120x90. The drag from (20,20) to (100,80) covers
        // picture pixels (10,10) to (50,40), a 40x30 trim shown as 80x60.
        const qav::Picture picture = gradient(60, 45);
        openPicture(picture);
        control<QComboBox>(*form, "ComboBox1")->setCurrentText("200");
        QTest::keyClick(form, Qt::Key_F4);
        drag({20, 20}, {100, 80});
        QTest::keyClick(form, Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(control<PictureView>(*form, "Image1")->size(), QSize(80, 60));
        QTest::keyClick(form, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(form->statusText(), QString("UNDO!"));
        QCOMPARE(control<PictureView>(*form, "Image1")->size(), QSize(120, 90));
        const QImage shown = control<PictureView>(*form, "Image1")->grab().toImage();
        // At 2x, the shown point (111,81) lies on picture pixel (55,40), and the Edit2 check below
        // uses that same pixel's colour.
        QCOMPARE(shown.pixel(111, 81), toRgb(picture.read(55, 40)));
        QTest::keyClick(form, Qt::Key_F2);
        // After F2, a click on the shown point puts that pixel's colour text into Edit2.
        QTest::mouseClick(control<PictureView>(*form, "Image1"), Qt::LeftButton, {}, {111, 81});
        QCOMPARE(control<QLineEdit>(*form, "Edit2")->text(),
                 QString::fromStdString(qav::colourText(picture.read(55, 40))));

        // Trimming with the empty box leaves an empty picture and a 0x0 view, and undo must show
        // the picture again.
        QTest::keyClick(form, Qt::Key_F4);  // the box is empty since the trim
        QTest::keyClick(form, Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(control<PictureView>(*form, "Image1")->size(), QSize(0, 0));
        QTest::keyClick(form, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(control<PictureView>(*form, "Image1")->size(), QSize(120, 90));
        QVERIFY(control<PictureView>(*form, "Image1")->isVisible());
    }

    // With F2 active, Ctrl+T only shows "Select area!". The status, the picture and the missing
    // undo copy all stay as they were.
    void trimmingNeedsTheBoxThenCutsResetsAndUndoes() {
        openPicture(gradient(200, 100));
        const qav::Picture before = form->WorkingImage();
        QTest::keyClick(form, Qt::Key_F4);
        drag({10, 20}, {110, 70});
        QTest::keyClick(form, Qt::Key_F2);
        form->setStatus("kept");
        QTest::keyClick(form, Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(scripted->messages, QStringList({"Error|Select area!"}));
        QCOMPARE(form->statusText(), QString("kept"));
        QCOMPARE(form->WorkingImage().width(), 200);
        QVERIFY(form->document().UndoImage().empty());

        // Dragged backwards again. The trim keeps (10,20) through (109,69), 100x50, then resets
        // the box label and the shape while staying in box mode.
        QTest::keyClick(form, Qt::Key_F4);
        drag({110, 70}, {10, 20});
        QTest::keyClick(form, Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(form->statusText(), QString("Triming Complete!"));
        QCOMPARE(form->WorkingImage().width(), 100);
        QCOMPARE(form->WorkingImage().height(), 50);
        QCOMPARE(form->WorkingImage().read(0, 0), before.read(10, 20));
        QCOMPARE(form->WorkingImage().read(99, 49), before.read(109, 69));
        QCOMPARE(control<PictureView>(*form, "Image1")->size(), QSize(100, 50));
        QCOMPARE(control<ClickLabel>(*form, "Label3")->text(), QString("(0,0)-(0,0)"));
        QCOMPARE(control<ShapeWidget>(*form, "Shape2")->geometry(), QRect(0, 0, 0, 0));
        QCOMPARE(form->document().ToolMode(), qav::kToolBox);
        // The box is empty after the trim, so a second trim leaves no pixels, and undo brings back
        // the 100-wide picture.
        QTest::keyClick(form, Qt::Key_T, Qt::ControlModifier);  // the empty box leaves no pixels
        QVERIFY(form->WorkingImage().empty());
        QTest::keyClick(form, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(form->WorkingImage().width(), 100);
    }

    // Checks the level window's designed size, place, texts and ranges. ScrollBar1 and ScrollBar2
    // start at the ends of 0..255, and ScrollBar5 and ScrollBar6 start in the middle of -10..10.
    void levelWindowAsDesigned() {
        QCOMPARE(level().windowTitle(), QString("Level"));
        QCOMPARE(level().size(), QSize(481, 398));
        QCOMPARE(level().pos(), QPoint(396, 462));
        QVERIFY(!(level().windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(canvas("Image2")->geometry(), QRect(296, 8, 150, 150));
        QCOMPARE(bar("ScrollBar6")->geometry(), QRect(8, 368, 289, 18));
        QCOMPARE(control<QPushButton>(level(), "Button4")->text(), QString("&CANSEL"));
        QCOMPARE(control<QPushButton>(level(), "Button2")->text(), QString("histgram"));
        QCOMPARE(control<QPushButton>(level(), "Button1")->font().family(), QString("Arial"));
        QVERIFY(control<QRadioButton>(level(), "RadioButton2")->isChecked());
        struct Bar {
            QScrollBar* bar;
            int min, max, value;
        };
        for (Bar b : {Bar{bar("ScrollBar1"), 0, 255, 0}, Bar{bar("ScrollBar2"), 0, 255, 255},
                      Bar{bar("ScrollBar5"), -10, 10, 0}, Bar{bar("ScrollBar6"), -10, 10, 0}}) {
            QCOMPARE(b.bar->minimum(), b.min);
            QCOMPARE(b.bar->maximum(), b.max);
            QCOMPARE(b.bar->value(), b.value);
        }
        // StrongFocus lets each bar take the arrow keys once it is focused.
        for (QScrollBar* b : level().findChildren<QScrollBar*>()) {
            QCOMPARE(b->pageStep(), 10);
            QCOMPARE(b->singleStep(), 1);
            QCOMPARE(b->focusPolicy(), Qt::StrongFocus);
        }
        for (QLineEdit* e : {edit("Edit1"), edit("Edit2"), edit("Edit3"), edit("Edit4")}) QVERIFY(e->isReadOnly());
        // With no default or auto-default button, Enter in the dialog presses none of them.
        for (QPushButton* b : level().findChildren<QPushButton*>()) QVERIFY(!b->isDefault() && !b->autoDefault());
    }

    // The preview is 150x150, so the offset bars reach 300 - 150 = 150 and 200 - 150 = 50.
    void levelOkAppliesWhatThePreviewShows() {
        qav::Picture picture = gradient(300, 200);
        openPicture(picture);
        QImage preview;
        onLevelWindow([&] {
            QCOMPARE(bar("ScrollBar3")->maximum(), 150);
            QCOMPARE(bar("ScrollBar4")->maximum(), 50);
            // Shown: the curve area is blank (white inside its frame), the preview the picture itself.
            QCOMPARE(canvas("Image3")->bitmap().pixel(0, 0), qRgb(0, 0, 0));
            QCOMPARE(canvas("Image3")->bitmap().pixel(128, 49), qRgb(255, 255, 255));
            QCOMPARE(canvas("Image2")->bitmap().pixel(5, 7), toRgb(picture.read(5, 7)));
            // Every bar moves with the arrow keys once focused.
            bar("ScrollBar1")->setFocus();
            // 51 plain presses and one keypad press make 52, and two Left presses bring the value
            // to 50.
            press(bar("ScrollBar1"), Qt::Key_Right, 51);
            QTest::keyClick(bar("ScrollBar1"), Qt::Key_Right,
                            Qt::KeypadModifier);  // as X reports some arrow keys
            press(bar("ScrollBar1"), Qt::Key_Left, 2);
            QCOMPARE(edit("Edit1")->text(), QString("50"));
            QCOMPARE(canvas("Image3")->bitmap().pixel(0, 99), qRgb(255, 0, 0));  // inputs up to L give 0
            // ScrollBar2 starts at 255, so 55 presses give 200. ScrollBar5 goes from 0 to 3 and
            // ScrollBar6 from 0 to -4.
            press(bar("ScrollBar2"), Qt::Key_Left, 55);
            QCOMPARE(edit("Edit2")->text(), QString("200"));
            press(bar("ScrollBar5"), Qt::Key_Right, 3);
            QCOMPARE(edit("Edit3")->text(), QString("3"));
            press(bar("ScrollBar6"), Qt::Key_Left, 4);
            QCOMPARE(edit("Edit4")->text(), QString("-4"));
            // The preview is offset by (10,5), so its pixel (0,0) is the level rule with these
            // same values applied to picture pixel (10,5).
            press(bar("ScrollBar3"), Qt::Key_Right, 10);
            press(bar("ScrollBar4"), Qt::Key_Down, 5);
            QCOMPARE(bar("ScrollBar3")->value(), 10);
            QCOMPARE(bar("ScrollBar4")->value(), 5);
            QCOMPARE(canvas("Image2")->bitmap().pixel(0, 0),
                     toRgb(qav::LevelRule({true, 50, 200, 3, -4})(picture.read(10, 5))));
            // A copy, so the comparison after OK does not depend on the window's bitmap
            // afterwards.
            preview = canvas("Image2")->bitmap().copy();
            click("Button1");
        });
        // Runs the level command, which opens the window through the hook set above. The undo copy
        // must be the original picture, and each seventh pixel of the 150x150 area must match the
        // preview at offset (10,5).
        choose("ddd1");
        QCOMPARE(form->statusText(), QString("Level Change Complete!"));
        QVERIFY(form->document().UndoImage().sameAs(picture));
        for (int y = 0; y < 150; y += 7)
            for (int x = 0; x < 150; x += 7)
                QCOMPARE(toRgb(form->WorkingImage().read(x + 10, y + 5)), preview.pixel(x, y));
    }

    // A click in a bar's trough and PageUp/PageDown move a value by a page (10); the wheel moves it
    // by one step a notch.
    void levelBarsMoveByAPageAndTheWheelByAStep() {
        // The click lands right of the handle in the trough and pages up by 10. PageDown then adds
        // 10 and PageUp takes it away again.
        openPicture(gradient(400, 300));
        onLevelWindow([&] {
            QScrollBar* low = bar("ScrollBar1");
            QTest::mouseClick(low, Qt::LeftButton, {}, {low->width() - 40, low->height() / 2});
            QCOMPARE(edit("Edit1")->text(), QString("10"));
            low->setFocus();
            QTest::keyClick(low, Qt::Key_PageDown);
            QCOMPARE(edit("Edit1")->text(), QString("20"));
            QTest::keyClick(low, Qt::Key_PageUp);
            QCOMPARE(edit("Edit1")->text(), QString("10"));
            // 120 units of angleDelta is one notch, sent straight to the bar.
            auto turnWheel = [](QScrollBar* target, int notches) {
                const QPointF at(target->width() / 2.0, target->height() / 2.0);
                QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(target, &wheel);
            };
            // From 10, one notch back gives 11 and two notches forward give 9. ScrollBar6 goes
            // from 0 to 1 and ScrollBar4 from 0 to 3.
            turnWheel(low, -1);  // towards the person: the value grows, as with the down arrow
            QCOMPARE(edit("Edit1")->text(), QString("11"));
            turnWheel(low, 2);
            QCOMPARE(edit("Edit1")->text(), QString("9"));
            turnWheel(bar("ScrollBar6"), -1);
            QCOMPARE(edit("Edit4")->text(), QString("1"));
            turnWheel(bar("ScrollBar4"), -3);  // the preview's vertical offset
            QCOMPARE(bar("ScrollBar4")->value(), 3);
            // A trough click near the right end of the horizontal offset bar moves it by one page,
            // to 10.
            QTest::mouseClick(bar("ScrollBar3"), Qt::LeftButton, {}, {bar("ScrollBar3")->width() - 30, 9});
            QCOMPARE(bar("ScrollBar3")->value(), 10);
            click("Button4");
        });
        choose("ddd1");
        // The window was shown once, for the single command.
        QCOMPARE(scripted->modalWindows, QStringList({"TForm8"}));
    }

    // With too little memory for the undo copy, the level command fails with a message, and the
    // picture it hid for the run is shown again; the bar is empty and `Running` as before.
    void aLevelRunWithoutMemoryForItsUndoCopyShowsThePictureAgain() {
#if defined(__SANITIZE_ADDRESS__)
        // Skipped, as the test relies on the heap running out.
        QSKIP("AddressSanitizer's allocator does not run out the way the program's does");
#endif
        // Set directly rather than opened, so no undo copy exists; UpdateImageSize brings the view
        // into line with the new picture.
        form->WorkingImage() = qav::Picture(1000, 1000, qav::PixelFormat::Bit24);
        form->UpdateImageSize();
        QVERIFY(form->document().UndoImage().empty());
        // The window is accepted at once without being shown.
        scripted->onModal = [](QDialog*) { return int(QDialog::Accepted); };
        // Gives the list room in advance, so recording the message needs no large allocation while
        // memory is taken.
        scripted->errors.reserve(4);
        // The command must catch bad_alloc itself rather than let it escape.
        QVERIFY(!withMemoryTaken([&] { choose("ddd1"); }));
        QCOMPARE(scripted->errors, QStringList({"Out of memory: the command could not be completed."}));
        // The view must be visible again relative to the main window.
        QVERIFY(control<PictureView>(*form, "Image1")->isVisibleTo(form));
        QCOMPARE(form->running(), false);
        QCOMPARE(control<QProgressBar>(*form, "ProgressBar1")->value(), 0);
        QVERIFY(form->statusText() != QString("Level Change Complete!"));
    }

    // The level window's handlers run inside the guard: an error there (here: no memory for the
    // preview's buffer) is shown in the error box instead of escaping into the event loop, and the window
    // goes on working.
    void aFailingLevelWindowHandlerIsReportedAndTheWindowGoesOn() {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer's allocator does not run out the way the program's does");
#endif
        // The first press under taken memory fails in its handler, yet the bar keeps its new
        // value, so the next press reaches 2.
        openPicture(gradient(300, 200));
        scripted->errors.reserve(4);
        onLevelWindow([&] {
            bar("ScrollBar1")->setFocus();
            QVERIFY(!withMemoryTaken([&] { QTest::keyClick(bar("ScrollBar1"), Qt::Key_Right); }));
            QCOMPARE(scripted->errors, QStringList({"Out of memory: the command could not be completed."}));
            QTest::keyClick(bar("ScrollBar1"), Qt::Key_Right);
            QCOMPARE(edit("Edit1")->text(), QString("2"));
            click("Button4");
        });
        choose("ddd1");
    }

    void levelCancelAndCloseBoxChangeNothingButKeepTheValues() {
        openPicture(gradient(40, 30));
        const qav::Picture before = form->WorkingImage();
        // A 1x1 undo copy that a cancelled level run must leave in place.
        form->document().UndoImage() = qav::Picture(1, 1, qav::PixelFormat::Bit24);  // marks "no new undo copy"
        onLevelWindow([&] {
            // Escape does not close this window; only Button4 ends the first run.
            click("RadioButton1");
            press(bar("ScrollBar5"), Qt::Key_Left, 2);
            QTest::keyClick(&level(), Qt::Key_Escape);  // not a cancel key here
            QVERIFY(level().isVisible());
            click("Button4");
        });
        // The second run only checks that the radio choice and the -2 persist. `use` returns with
        // the window still open, so the hook closes it with its close box.
        form->setStatus("kept");
        choose("ddd1");
        onLevelWindow([&] {
            QCOMPARE(edit("Edit3")->text(), QString("-2"));
            QVERIFY(control<QRadioButton>(level(), "RadioButton1")->isChecked());
        });                      // left by the close box
        // The second run is opened by Ctrl+L, which needs the main window active, so two level
        // windows are recorded in all.
        form->activateWindow();  // as the window manager does when the dialog has gone
        QVERIFY(QTest::qWaitForWindowActive(form));
        QTest::keyClick(form, Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(scripted->modalWindows, QStringList({"TForm8", "TForm8"}));
        // Neither run changed the picture, the 1x1 undo copy or the status.
        QVERIFY(form->WorkingImage().sameAs(before));
        QCOMPARE(form->document().UndoImage().width(), 1);
        QCOMPARE(form->statusText(), QString("kept"));
    }

    // A 40x30 picture is smaller than the 150x150 preview, so both offset bars have a maximum of 0
    // and cannot move.
    void levelWindowWithSmallAndNoPicture() {
        qav::Picture small = gradient(40, 30);
        openPicture(small);
        onLevelWindow([&] {
            QCOMPARE(bar("ScrollBar3")->maximum(), 0);
            QCOMPARE(bar("ScrollBar4")->maximum(), 0);
            press(bar("ScrollBar3"), Qt::Key_Right);
            QCOMPARE(bar("ScrollBar3")->value(), 0);
            QCOMPARE(canvas("Image2")->bitmap().pixel(39, 29), toRgb(small.read(39, 29)));
            QCOMPARE(canvas("Image2")->bitmap().pixel(40, 29), qRgb(255, 255, 255));  // beyond: white
            // Button2 draws the histogram into Image1, 256 columns wide.
            click("Button2");
            // Some column reaches the top; none is drawn where no pixel has that brightness.
            bool top = false;
            for (int i = 0; i < 256; ++i) top = top || canvas("Image1")->bitmap().pixel(i, 0) == qRgb(0, 0, 0);
            QVERIFY(top);
            // Column 255 stays white at its bottom row, so nothing is drawn for it here.
            QCOMPARE(canvas("Image1")->bitmap().pixel(255, 149), qRgb(255, 255, 255));
            click("Button1");
        });
        choose("ddd1");
        QCOMPARE(form->statusText(), QString("Level Change Complete!"));

        // An empty picture: the canvases stay white through Button2 and Button3, and OK still
        // completes without an error.
        form->WorkingImage() = qav::Picture();
        onLevelWindow([&] {
            QCOMPARE(canvas("Image1")->bitmap().pixel(100, 100), qRgb(255, 255, 255));  // cleared at show
            click("Button2");
            QCOMPARE(canvas("Image1")->bitmap().pixel(100, 149), qRgb(255, 255, 255));
            click("Button3");
            QCOMPARE(canvas("Image2")->bitmap().pixel(75, 75), qRgb(255, 255, 255));
            click("Button1");
        });
        choose("ddd1");
        QCOMPARE(form->statusText(), QString("Level Change Complete!"));
        QVERIFY(scripted->errors.isEmpty());
    }
};

QOBJECT_TEST(AdjustTest)
#include "adjust_test.moc"
