// Zoom, pointer tools, the box coordinates window, clipboard and information, driven offscreen.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <sys/resource.h>

#include "gui_fixture.h"
#include "gui_main.h"
#include "shell/picture_view.h"
#include "shell/viewer_rules.h"
#include "widgets/widgets.h"

class ViewerTest : public QObject, GuiFixture {
    Q_OBJECT

    void openPicture(const qav::Picture& picture) {
        writeBmpFile(file("view.bmp"), picture);
        form->OpenImageFile(file("view.bmp"));
    }
    // The main window's controls these tests look at most: the picture's display, the coordinates
    // label (the box, or the pixel under the Spuit), the zoom box, the box frame, the scrolled area.
    PictureView* display() const { return control<PictureView>(*form, "Image1"); }
    ClickLabel* coordinates() const { return control<ClickLabel>(*form, "Label3"); }
    QComboBox* zoomBox() const { return control<QComboBox>(*form, "ComboBox1"); }
    ShapeWidget* boxFrame() const { return control<ShapeWidget>(*form, "Shape2"); }
    QScrollArea* scrollBox() const { return control<QScrollArea>(*form, "ScrollBox1"); }

    void setZoom(const QString& text) { zoomBox()->setCurrentText(text); }
    void drag(QPoint from, QPoint to) {
        QTest::mousePress(display(), Qt::LeftButton, {}, from);
        QTest::mouseMove(display(), (from + to) / 2);
        QTest::mouseMove(display(), to);
        QTest::mouseRelease(display(), Qt::LeftButton, {}, to);
    }
    // Inverts the region of the current tool and box through the real frame.
    void runInvert() {
        const qav::Document& d = form->document();
        qav::runLongOperation(*form,
                              qav::chooseRegion(d.ToolMode(), d.BoxX1(), d.BoxY1(), d.BoxX2(), d.BoxY2(),
                                                form->DispPercent(), form->WorkingImage()),
                              "Invert Complete!", [](qav::Colour c) { return c ^ 0xFFFFFF; });
    }

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void zoomSizesTheDisplay() {
        setZoom("50");
        QCOMPARE(display()->size(), QSize(0, 0));  // no picture yet
        openPicture(gradient(333, 201));
        struct Case {
            const char* text;
            int percent;
            QSize size;
        };
        for (const Case& c : {Case{"25", 25, {83, 50}}, Case{"300", 300, {999, 603}}, Case{"", 100, {333, 201}},
                              Case{"abc", 100, {333, 201}}, Case{"0", 100, {333, 201}}, Case{"5000", 100, {333, 201}},
                              Case{"3200", 3200, {10656, 6432}}}) {
            setZoom(c.text);
            QCOMPARE(form->DispPercent(), c.percent);
            QCOMPARE(display()->size(), c.size);
            QCOMPARE(zoomBox()->currentText(), QString(c.text));  // the typed text stays
        }
        zoomBox()->lineEdit()->clear();
        QTest::keyClicks(zoomBox()->lineEdit(), "15");  // every keystroke counts
        QCOMPARE(form->DispPercent(), 15);
    }

    void zoomChangesTheBoxTextButNotTheCorners() {
        openPicture(gradient(100, 100));
        QTest::keyClick(form, Qt::Key_F4);
        drag({10, 10}, {50, 30});
        QCOMPARE(coordinates()->text(), QString("(10,10)-(50,30)"));
        QRect frame = boxFrame()->geometry();
        setZoom("200");
        QCOMPARE(coordinates()->text(), QString("(5,5)-(25,15)"));
        QCOMPARE(form->document().BoxX2(), 50);
        QCOMPARE(boxFrame()->geometry(), frame);
    }

    void toolKeysMoveThePressedButton() {
        QToolButton* buttons[] = {control<QToolButton>(*form, "SpeedButton1"),
                                  control<QToolButton>(*form, "SpeedButton2"),
                                  control<QToolButton>(*form, "SpeedButton3")};
        const Qt::CursorShape cursors[] = {Qt::ArrowCursor, Qt::PointingHandCursor, Qt::CrossCursor};
        for (auto [key, mode] : {std::pair{Qt::Key_F4, 2}, {Qt::Key_F3, 1}, {Qt::Key_F2, 0}, {Qt::Key_F4, 2}}) {
            QTest::keyClick(form, key);
            QCOMPARE(form->document().ToolMode(), mode);
            for (int i = 0; i < 3; ++i) QCOMPARE(buttons[i]->isChecked(), i == mode);
            QCOMPARE(display()->cursor().shape(), cursors[mode]);
            QCOMPARE(boxFrame()->isVisibleTo(form), mode == 2);
            QCOMPARE(coordinates()->text(), mode == 2 ? QString("(0,0)-(0,0)") : QString("-"));
        }
        control<QToolButton>(*form, "SpeedButton2")->click();
        QCOMPARE(form->document().ToolMode(), 1);
    }

    void spuitReadsThePixelUnderThePointer() {
        qav::Picture picture = gradient(30, 10);
        picture.write(20, 4, qav::rgb(0, 255, 0));
        openPicture(picture);
        setZoom("200");
        QTest::mouseMove(display(), {41, 9});
        QCOMPARE(coordinates()->text(), QString("(20,4) = 00FF00"));
        QTest::mouseClick(display(), Qt::LeftButton, {}, {41, 9});
        QCOMPARE(control<QLineEdit>(*form, "Edit2")->text(), QString("00FF00"));
        QCOMPARE(control<ShapeWidget>(*form, "Shape1")->fillColour(), QColor(0, 255, 0));
        form->Image1MouseDown(500, 500);  // outside the picture
        QCOMPARE(control<QLineEdit>(*form, "Edit2")->text(), QString("FFFFFFFF"));
        QCOMPARE(control<ShapeWidget>(*form, "Shape1")->fillColour(), QColor(Qt::white));
    }

    // The picked colour's text shows whole in its field at the field's designed size, for the widest
    // hex digits and for FFFFFFFF, where there is no pixel.
    void thePickedColourTextShowsWhole() {
        qav::Picture picture(3, 2, qav::PixelFormat::Bit24);  // row 1 is picked: (0,0) would mean "the middle"
        picture.write(0, 1, qav::rgb(0xEF, 0xCD, 0xAB));
        picture.write(1, 1, qav::rgb(0xDD, 0xDD, 0xDD));
        picture.write(2, 1, qav::rgb(0, 0, 0));
        openPicture(picture);
        QLineEdit* field = control<QLineEdit>(*form, "Edit2");
        QCOMPARE(field->geometry(), QRect(412, 9, 49, 16));
        for (auto [x, text] : {std::pair{0, "ABCDEF"}, {1, "DDDDDD"}, {2, "000000"}, {50, "FFFFFFFF"}}) {
            QTest::mouseClick(display(), Qt::LeftButton, {}, {x, 1});
            QCOMPARE(field->text(), QString(text));
            QFontMetrics metrics(field->font());
            QVERIFY2(metrics.horizontalAdvance(field->text()) <= field->contentsRect().width() - 4, text);
            QVERIFY(field->font().pixelSize() >= 8);
            QCOMPARE(field->geometry(), QRect(412, 9, 49, 16));
        }
    }

    void spuitOverTheEmptyDisplayReadsNoPixel() {
        QTest::mouseMove(display(), {50, 50});
        QCOMPARE(coordinates()->text(), QString("(50,50) = FFFFFFFF"));
    }

    void aBoxDraggedBackwardsLimitsTheOperation() {
        openPicture(gradient(120, 100));
        qav::Picture before = form->WorkingImage();
        choose("Box1");
        drag({100, 80}, {20, 10});
        QCOMPARE(coordinates()->text(), QString("(100,80)-(20,10)"));
        QCOMPARE(boxFrame()->geometry(), QRect(20, 10, 80, 70));  // drawn normalised
        runInvert();
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 120; ++x) {
                bool inside = x >= 20 && x < 100 && y >= 10 && y < 80;
                QCOMPARE(form->WorkingImage().read(x, y) != before.read(x, y), inside);
            }
    }

    // A box dragged past the picture's right and bottom edges shows its whole frame there too, and
    // the scroll bars reach a frame that passes the visible area.
    void theFrameIsDrawnWholeBeyondThePicture() {
        openPicture(gradient(60, 40));
        choose("Box1");
        drag({30, 20}, {100, 80});
        QCOMPARE(boxFrame()->geometry(), QRect(30, 20, 70, 60));
        QWidget* viewport = scrollBox()->viewport();
        const QImage seen = viewport->grab().toImage();
        const QPoint origin = display()->mapTo(viewport, QPoint(0, 0));
        auto dashesAlong = [&](QPoint from, QPoint step, int length, QPoint outside) {
            int drawn = 0;
            for (int i = 0; i < length; ++i) {
                const QPoint at = origin + from + step * i;
                drawn += seen.pixel(at) != seen.pixel(origin + outside);
            }
            return drawn;
        };
        // The right edge (column 99) and the bottom edge (row 79) lie wholly beyond the picture.
        QVERIFY(dashesAlong({99, 21}, {0, 1}, 58, {80, 50}) > 29);
        QVERIFY(dashesAlong({31, 79}, {1, 0}, 68, {80, 50}) > 34);
        const int wide = viewport->width() + 50;
        drag({30, 20}, {wide, 30});
        QVERIFY(scrollBox()->horizontalScrollBar()->maximum() >= 50);
        choose("spuitS1");  // the hidden frame holds no room
        QCOMPARE(scrollBox()->horizontalScrollBar()->maximum(), 0);
    }

    void theFrameStartsUnderThePointerWhenScrolled() {
        openPicture(gradient(3000, 400));
        choose("Box1");
        scrollBox()->horizontalScrollBar()->setValue(50);
        QTest::mousePress(display(), Qt::LeftButton, {}, {120, 30});
        QCOMPARE(boxFrame()->mapTo(scrollBox()->viewport(), QPoint(0, 0)).x(), 70);
        QTest::mouseRelease(display(), Qt::LeftButton, {}, {120, 30});
    }

    // A press inside the frame reaches the frame (it lies over the picture); the rest of that
    // gesture, a release or a drag, must not set a corner.
    void aPressInsideTheFrameClearsTheBox() {
        openPicture(gradient(120, 100));
        qav::Picture before = form->WorkingImage();
        choose("Box1");
        QWidget* frame = boxFrame();
        for (bool dragged : {false, true}) {
            drag({100, 80}, {20, 10});
            QCOMPARE(frame->geometry(), QRect(20, 10, 80, 70));
            QPoint at = frame->mapFromGlobal(display()->mapToGlobal(QPoint(60, 40)));
            QTest::mousePress(frame, Qt::LeftButton, {}, at);
            if (dragged) QTest::mouseMove(frame, at + QPoint(15, 12));
            QTest::mouseRelease(frame, Qt::LeftButton, {}, dragged ? at + QPoint(15, 12) : at);
            QCOMPARE(coordinates()->text(), QString("(0,0)-(0,0)"));
            QCOMPARE(form->document().BoxX2(), 0);
            QCOMPARE(form->document().BoxY2(), 0);
            QVERIFY(!form->pointer().BoxDragging);
        }
        QTest::keyClick(form, Qt::Key_H, Qt::ControlModifier);  // OTHER -> 000000 everywhere, were there a box
        QVERIFY(form->WorkingImage().sameAs(before));
        QCOMPARE(form->statusText(), QString("ColorChange Complete!"));
    }

    void handDragScrollsAndSurvivesAToolSwitch() {
        openPicture(gradient(2000, 2000));
        choose("Hand1");
        QScrollBar* h = scrollBox()->horizontalScrollBar();
        QScrollBar* v = scrollBox()->verticalScrollBar();
        QTest::mousePress(display(), Qt::LeftButton, {}, {300, 300});
        form->Image1MouseMove(260, 280);
        QCOMPARE(h->value(), 40);
        QCOMPARE(v->value(), 20);
        choose("spuitS1");  // the drag flag stays set
        form->Image1MouseMove(200, 200);
        QCOMPARE(h->value(), 40);
        choose("Hand1");
        form->Image1MouseMove(250, 280);
        QCOMPARE(h->value(), 50);
        QCOMPARE(form->pointer().HandAnchorX, 250);
    }

    void boxWindowRoundTripAtHundredFiftyPercent() {
        openPicture(gradient(200, 200));
        setZoom("150");
        choose("Box1");
        drag({31, 31}, {90, 60});
        TForm7* xy = windows->Form7.get();
        QStringList shown;
        scripted->onModal = [&](QDialog*) {
            shown = {control<QLineEdit>(*xy, "Edit1")->text(), control<QLineEdit>(*xy, "Edit2")->text(),
                     control<QLineEdit>(*xy, "Edit3")->text(), control<QLineEdit>(*xy, "Edit4")->text()};
            control<QLineEdit>(*xy, "Edit3")->setText("100");
            return int(QDialog::Accepted);
        };
        QTest::mouseClick(coordinates(), Qt::LeftButton);
        QCOMPARE(shown, QStringList({"20", "20", "60", "40"}));
        QCOMPARE(form->document().BoxX1(), 30);  // there and back moves a corner by a display pixel
        QCOMPARE(form->document().BoxX2(), 150);
        QCOMPARE(coordinates()->text(), QString("(20,20)-(100,40)"));
        QCOMPARE(boxFrame()->geometry(), QRect(30, 30, 120, 30));
    }

    void storeRestoreAndAnEmptySlot() {
        openPicture(gradient(100, 100));
        choose("Box1");
        drag({10, 20}, {60, 70});
        TForm7* xy = windows->Form7.get();
        scripted->onModal = [&](QDialog*) {
            control<QPushButton>(*xy, "Button2")->click();  // store1
            control<QLineEdit>(*xy, "Edit1")->setText("1");
            control<QPushButton>(*xy, "Button3")->click();  // restore1
            return int(QDialog::Accepted);
        };
        form->Label3Click();
        QCOMPARE(control<QLineEdit>(*xy, "Edit1")->text(), QString("10"));
        QCOMPARE(form->document().BoxX1(), 10);
        scripted->onModal = [&](QDialog*) {
            control<QPushButton>(*xy, "Button5")->click();  // restore2, never stored: empty texts
            return int(QDialog::Accepted);
        };
        QTest::mouseClick(coordinates(), Qt::LeftButton);
        QCOMPARE(scripted->errors, QStringList({"'' is not a valid integer value"}));
        QCOMPARE(coordinates()->text(), QString("(10,20)-(60,70)"));
        // A bad text in the third edit: the corners before it take their new values, the rest stay.
        scripted->onModal = [&](QDialog*) {
            control<QLineEdit>(*xy, "Edit1")->setText("5");
            control<QLineEdit>(*xy, "Edit3")->setText("abc");
            return int(QDialog::Accepted);
        };
        QTest::mouseClick(coordinates(), Qt::LeftButton);
        QCOMPARE(scripted->errors.last(), QString("'abc' is not a valid integer value"));
        QCOMPARE(form->document().BoxX1(), 5);
        QCOMPARE(form->document().BoxX2(), 60);
        QCOMPARE(coordinates()->text(), QString("(10,20)-(60,70)"));
        // The widest corners a text can give draw a frame as large as a widget can be.
        scripted->onModal = [&](QDialog*) {
            control<QLineEdit>(*xy, "Edit1")->setText("-2147483648");
            control<QLineEdit>(*xy, "Edit3")->setText("2147483647");
            return int(QDialog::Accepted);
        };
        QTest::mouseClick(coordinates(), Qt::LeftButton);
        QCOMPARE(boxFrame()->width(), QWIDGETSIZE_MAX);
        choose("spuitS1");
        scripted->modalWindows.clear();
        QTest::mouseClick(coordinates(), Qt::LeftButton);  // not in Box mode: nothing
        QCOMPARE(scripted->modalWindows, QStringList());
    }

    // Typed into the zoom box, then Return: the typed number is the zoom, never a completion from the list.
    void aTypedZoomIsTakenAsTyped() {
        openPicture(gradient(100, 100));
        QLineEdit* edit = zoomBox()->lineEdit();
        for (auto [typed, percent] : {std::pair{"30", 30}, {"5", 5}, {"1", 1}, {"15", 15}}) {
            QTest::mouseClick(edit, Qt::LeftButton);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(QApplication::focusWidget(), typed);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(zoomBox()->currentText(), QString(typed));
            QCOMPARE(form->DispPercent(), percent);
            QCOMPARE(zoomBox()->count(), 9);                     // nothing is added to the list
            QCOMPARE(QApplication::focusWidget(), scrollBox());  // Return hands the focus back
        }
    }

    // With the focus in the zoom box, the menu's shortcuts still run their commands.
    void menuShortcutsWorkInTheZoomBox() {
        openPicture(gradient(40, 30));
        QLineEdit* edit = zoomBox()->lineEdit();
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), "200");
        QVERIFY(zoomBox()->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == zoomBox());
        QCOMPARE(form->DispPercent(), 200);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(form->statusText(), QString("Copy Complete!"));
        QVERIFY(scripted->clipboard);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(form->statusText(), QString("Paste Complete!"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(form->statusText(), QString("UNDO!"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_I, Qt::ControlModifier);
        QCOMPARE(scripted->modalWindows, QStringList({"TForm4"}));
        QCOMPARE(zoomBox()->currentText(), QString("200"));  // the box's text is untouched
        QCOMPARE(form->DispPercent(), 200);
    }

    // Ctrl+wheel steps through the list, a step a notch, keeping the picture point under the pointer;
    // the plain wheel scrolls down, Shift+wheel sideways.
    void wheelZoomsAboutThePointerAndScrolls() {
        openPicture(gradient(2000, 1500));
        QScrollBar* h = scrollBox()->horizontalScrollBar();
        QScrollBar* v = scrollBox()->verticalScrollBar();
        h->setValue(100);
        v->setValue(50);
        // The picture point under `at` (a position on the display) at the zoom in use.
        auto pictureAt = [&](QPoint at) {
            return QPoint((h->value() + at.x()) * 100 / form->DispPercent(),
                          (v->value() + at.y()) * 100 / form->DispPercent());
        };
        // A wheel turned with the pointer at `at` in the visible area. A real wheel's event goes to the
        // picture under the pointer, which passes it on to the visible area; a test's event is not
        // passed on, so it goes there itself.
        auto wheel = [&](QPoint at, int angle, Qt::KeyboardModifiers modifiers) {
            QWheelEvent event(at, scrollBox()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                              modifiers, Qt::NoScrollPhase, false);
            QApplication::sendEvent(scrollBox()->viewport(), &event);
        };
        const QPoint pointer(120, 80);
        const QPoint under = pictureAt(pointer);
        struct Step {
            int angle;
            const char* zoom;
        };
        for (const Step& step : {Step{120, "150"}, Step{240, "300"}, Step{-120, "200"}, Step{60, "200"},
                                 Step{60, "300"}, Step{-360, "100"}}) {
            wheel(pointer, step.angle, Qt::ControlModifier);
            QCOMPARE(zoomBox()->currentText(), QString(step.zoom));
            QCOMPARE(form->DispPercent(), QString(step.zoom).toInt());
            QVERIFY2((pictureAt(pointer) - under).manhattanLength() <= 2,
                     qPrintable(QStringLiteral("%1,%2").arg(pictureAt(pointer).x()).arg(pictureAt(pointer).y())));
        }
        setZoom("500");
        wheel(pointer, 120, Qt::ControlModifier);  // no step beyond the list
        QCOMPARE(form->DispPercent(), 500);
        setZoom("100");
        const int left = h->value(), top = v->value();
        wheel(pointer, -120, Qt::NoModifier);
        QVERIFY(v->value() > top);
        QCOMPARE(h->value(), left);
        wheel(pointer, -120, Qt::ShiftModifier);
        QVERIFY(h->value() > left);
        QCOMPARE(form->DispPercent(), 100);
    }

    // Ctrl+plus, Ctrl+minus and Ctrl+0 zoom wherever the focus is in the main window, and leave typing alone.
    void zoomKeysWorkFromEveryControl() {
        openPicture(gradient(400, 300));
        QLineEdit* zoomEdit = zoomBox()->lineEdit();
        QLineEdit* colour = control<QLineEdit>(*form, "Edit2");
        for (QWidget* focused :
             {static_cast<QWidget*>(scrollBox()), static_cast<QWidget*>(zoomEdit), static_cast<QWidget*>(colour)}) {
            setZoom("100");
            focused->setFocus();
            QTest::keyClick(focused, Qt::Key_Plus, Qt::ControlModifier);
            QCOMPARE(form->DispPercent(), 150);
            QTest::keyClick(focused, Qt::Key_Equal, Qt::ControlModifier);  // "+" without Shift
            QCOMPARE(form->DispPercent(), 200);
            QTest::keyClick(focused, Qt::Key_Minus, Qt::ControlModifier);
            QCOMPARE(form->DispPercent(), 150);
            QTest::keyClick(focused, Qt::Key_0, Qt::ControlModifier);
            QCOMPARE(zoomBox()->currentText(), QString("100"));
            QCOMPARE(form->DispPercent(), 100);
        }
        // Plain keys still type in the zoom box.
        zoomEdit->setFocus();
        zoomEdit->selectAll();
        QTest::keyClicks(zoomEdit, "50-+0");
        QCOMPARE(zoomBox()->currentText(), QString("50-+0"));
        QCOMPARE(form->DispPercent(), 100);
        // In another window's field the main window's zoom keys do nothing, and the field types as ever.
        setZoom("200");
        QLineEdit* source = control<QLineEdit>(*windows->Form2, "Edit1");
        bool stuck = false;
        execWith(
            windows->Form2.get(),
            [&] {
                source->setFocus();
                source->clear();
                QTest::keyClick(source, Qt::Key_0, Qt::ControlModifier);
                QTest::keyClick(source, Qt::Key_Plus, Qt::ControlModifier);
                QTest::keyClicks(source, "0A0");
                windows->Form2->reject();
            },
            &stuck);
        QVERIFY(!stuck);
        QCOMPARE(source->text(), QString("0A0"));
        QCOMPARE(form->DispPercent(), 200);
    }

    // A typed corner that the zoom would carry beyond the number range is refused like any bad
    // number; corners already in display coordinates never wrap around when the zoom shrinks.
    void farCornersNeverWrapAround() {
        openPicture(gradient(100, 100));
        setZoom("200");
        choose("Box1");
        drag({10, 20}, {60, 70});
        TForm7* xy = windows->Form7.get();
        scripted->onModal = [&](QDialog*) {
            control<QLineEdit>(*xy, "Edit1")->setText("7");
            control<QLineEdit>(*xy, "Edit3")->setText("2000000000");
            return int(QDialog::Accepted);
        };
        QTest::mouseClick(coordinates(), Qt::LeftButton);
        QCOMPARE(scripted->errors, QStringList({"'2000000000' is not a valid integer value"}));
        QCOMPARE(form->document().BoxX1(), 14);
        QCOMPARE(form->document().BoxX2(), 60);
        QCOMPARE(coordinates()->text(), QString("(5,10)-(30,35)"));
        setZoom("100");
        scripted->onModal = [&](QDialog*) {
            control<QLineEdit>(*xy, "Edit1")->setText("-2000000000");
            control<QLineEdit>(*xy, "Edit3")->setText("2000000000");
            return int(QDialog::Accepted);
        };
        QTest::mouseClick(coordinates(), Qt::LeftButton);
        QCOMPARE(coordinates()->text(), QString("(-2000000000,20)-(2000000000,70)"));
        setZoom("25");
        QCOMPARE(coordinates()->text(), QString("(-2147483648,80)-(2147483647,280)"));
    }

    void copyThenPasteGivesTheSamePixels() {
        openPicture(gradient(37, 21));
        qav::Picture original = form->WorkingImage();
        choose("Copy1");
        QCOMPARE(form->statusText(), QString("Copy Complete!"));
        QCOMPARE(scripted->clipboard->format(), QImage::Format_RGB888);  // one 24-bit copy, no more
        openPicture(gradient(5, 5, qav::PixelFormat::Bit8));
        qav::Picture small = form->WorkingImage();
        QTest::keyClick(form, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(form->statusText(), QString("Paste Complete!"));
        QVERIFY(form->WorkingImage().sameAs(original));
        QCOMPARE(display()->size(), QSize(37, 21));
        QVERIFY(form->document().UndoImage().sameAs(small));
        QCOMPARE(scripted->beeps, 0);
    }

    void pasteWithoutAPictureBeepsAndMakesTwentyFourBits() {
        openPicture(gradient(8, 8, qav::PixelFormat::Bit4));
        scripted->clipboard.reset();
        form->Paste1Click();
        QCOMPARE(scripted->beeps, 1);
        QCOMPARE(form->WorkingImage().format(), qav::PixelFormat::Bit24);
        QCOMPARE(form->statusText(), QString("Paste Complete!"));
        form->UNDOZ1Click();
        QCOMPARE(form->WorkingImage().format(), qav::PixelFormat::Bit4);
    }

    void aFailedCopySaysSo() {
        scripted->clipboardFails = true;
        form->Copy1Click();
        QCOMPARE(scripted->messages.size(), 1);
        QVERIFY(scripted->messages[0].endsWith("|Failed to copy image to clipboard!"));
        QCOMPARE(form->statusText(), QString("Copy no saport!"));
        // A picture too wide for any image on the clipboard fails the same way, without a crash.
        scripted->clipboardFails = false;
        form->WorkingImage() = qav::Picture(100'000'000, 1, qav::PixelFormat::Bit1, {0, 0xFFFFFF});
        form->Copy1Click();
        QCOMPARE(scripted->messages.size(), 2);
        QCOMPARE(form->statusText(), QString("Copy no saport!"));
        // A picture whose 24-bit copy would pass 1 GiB is refused before any copy is made.
        form->WorkingImage() = qav::Picture(20000, 18000, qav::PixelFormat::Bit1, {0, 0xFFFFFF});
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        QTest::keyClick(form, Qt::Key_C, Qt::ControlModifier);
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        QCOMPARE(scripted->messages.size(), 3);
        QVERIFY(!scripted->clipboard);
        QCOMPARE(form->statusText(), QString("Copy no saport!"));
        QVERIFY2(after.ru_maxrss - before.ru_maxrss < 100 * 1024, "the refused copy took memory");
    }

    // The information window closes with its "OK" button (press and release) and with Return.
    void informationClosesWithOkAndReturn() {
        TForm4* info = windows->Form4.get();
        for (bool byReturn : {false, true}) {
            bool stuck = false;
            int result = -2;
            scripted->onModal = [&](QDialog* d) {
                result = execWith(
                    d,
                    [&] {
                        d->activateWindow();
                        if (byReturn)
                            QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Return);
                        else
                            QTest::mouseClick(control<QPushButton>(*info, "Button1"), Qt::LeftButton);
                    },
                    &stuck);
                return result;
            };
            form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(form));
            QTest::keyClick(form, Qt::Key_I, Qt::ControlModifier);
            QVERIFY2(!stuck, byReturn ? "Return left the window open" : "OK left the window open");
            QCOMPARE(result, int(QDialog::Accepted));
            QVERIFY(!info->isVisible());
        }
    }

    void informationShowsTheFigures() {
        QStringList labels;
        scripted->onModal = [&](QDialog* d) {
            labels.clear();
            for (const char* name : {"Label2", "Label4", "Label6", "Label8", "Label10"})
                labels.append(control<QLabel>(*d, name)->text());
            return int(QDialog::Accepted);
        };
        QTest::keyClick(form, Qt::Key_I, Qt::ControlModifier);
        QCOMPARE(labels, QStringList({"0", "0", "Device", "0", "0"}));
        openPicture(gradient(640, 480));
        choose("Information1");
        QCOMPARE(labels, QStringList({"640", "480", "24bit", "307200", "900"}));
        QCOMPARE(windows->Form4->windowTitle(), QString("Information"));
        bool accepted = false;  // OK closes the window
        connect(windows->Form4.get(), &QDialog::accepted, this, [&] { accepted = true; });
        QTest::mouseClick(control<QPushButton>(*windows->Form4, "Button1"), Qt::LeftButton);
        QVERIFY(accepted);
    }

    // A picture whose file gave a resolution shows it on a line of its own; the window grows by it.
    void informationShowsTheResolution() {
        QString dpi;
        QSize size;
        scripted->onModal = [&](QDialog* d) {
            QLabel* line = control<QLabel>(*d, "Label13");
            dpi = line->isVisibleTo(d) ? line->text() : QString();
            size = d->size();
            return int(QDialog::Accepted);
        };
        qav::Picture scan = gradient(64, 64);
        scan.setResolution({300, 600});
        openPicture(scan);
        choose("Information1");
        QCOMPARE(dpi, QString("300 x 600"));
        QCOMPARE(size, QSize(174, 150));
        openPicture(gradient(64, 64));
        choose("Information1");
        QCOMPARE(dpi, QString());
        QCOMPARE(size, QSize(174, 134));
    }
};

QOBJECT_TEST(ViewerTest)
#include "viewer_test.moc"
