// The colour-change window and the change run from the main window, offscreen.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "colorchange/preset_file.h"
#include "gui_fixture.h"
#include "gui_main.h"
#include "image/stretch.h"
#include "platform/text_codec.h"

class ColorChangeTest : public QObject, GuiFixture {
    Q_OBJECT

    TForm2& setup() { return *windows->Form2; }
    void openPicture(const qav::Picture& picture) {
        writeBmpFile(file("cc.bmp"), picture);
        form->OpenImageFile(file("cc.bmp"));
    }
    void onlyRow(int row, const QString& source, const QString& target) {
        qav::ColorChangeTable t = setup().table();
        for (auto& r : t.rows) r.enabled = false;
        t.rows[std::size_t(row - 1)] = {source.toStdString(), target.toStdString(), true};
        setup().setTable(t);
    }

    // Opens the colour window from the main window's Setup button and runs gesture in it; the window
    // must be closed by the gesture.
    void inSetupWindow(const std::function<void(TForm2&)>& gesture) {
        bool stuck = false;
        scripted->onModal = [&](QDialog* d) {
            return execWith(
                d, [&] { gesture(setup()); }, &stuck);
        };
        control<QPushButton>(*form, "Button3")->click();
        QVERIFY(!stuck);
    }
    QImage view() { return control<QWidget>(*form, "Image1")->grab().toImage(); }
    QString countText(int row) { return control<QLabel>(setup(), qPrintable(QString("Count%1").arg(row)))->text(); }

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void theWindowIsBuiltWithItsDesignedValues() {
        qav::Document nothing;
        TForm2 designed(nothing);  // the settings file replaces these at the first show of the main window
        QCOMPARE(designed.windowTitle(), QString("Color Change Setup"));
        QCOMPARE(control<QLineEdit>(designed, "Edit31")->text(), QString("title"));
        QCOMPARE(control<QLabel>(designed, "Label18")->text(), QString("OTHER"));
        QCOMPARE(control<QLabel>(designed, "Label17")->text(), QString("R[00-FF] G[00-FF] B[00-FF]"));
        QVERIFY(control<QPushButton>(designed, "Button1")->isDefault());
        qav::ColorChangeTable t = designed.table();
        for (const auto& r : t.rows) {
            QVERIFY(r.enabled);
            QCOMPARE(QString::fromStdString(r.target), QString("000000"));
        }
        QCOMPARE(t.rows[0].source, std::string("000000"));
        QCOMPARE(designed.size(), QSize(381, 279));
    }

    // The window opens with the focus on "&OK": typing at once changes no text, Return closes it.
    void theWindowOpensWithTheFocusOnOk() {
        const QString titleBefore = control<QLineEdit>(setup(), "Edit31")->text(),
                      sourceBefore = control<QLineEdit>(setup(), "Edit1")->text();
        bool stuck = false;
        QWidget* focused = nullptr;
        int result = -2;
        scripted->onModal = [&](QDialog* d) {
            result = execWith(
                d,
                [&] {
                    d->activateWindow();
                    QCoreApplication::processEvents();
                    focused = d->focusWidget();
                    QTest::keyClicks(focused ? focused : d, "zz");
                    QTest::keyClick(focused ? focused : d, Qt::Key_Return);
                },
                &stuck);
            return result;
        };
        control<QPushButton>(*form, "Button3")->click();
        QCOMPARE(focused, control<QPushButton>(setup(), "Button1"));
        QVERIFY(!stuck);
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(control<QLineEdit>(setup(), "Edit31")->text(), titleBefore);
        QCOMPARE(control<QLineEdit>(setup(), "Edit1")->text(), sourceBefore);
    }

    void aRunBeforeTheWindowWasOpenedUsesTheSettingsFile() {
        tearDown();
        setUp("[Set]\r\nchk16=1\r\nSet32=000000\r\n");
        openPicture(gradient(20, 10));
        QTest::keyClick(form, Qt::Key_H, Qt::ControlModifier);  // OTHER -> 000000 catches every pixel
        QCOMPARE(form->statusText(), QString("ColorChange Complete!"));
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x) QCOMPARE(form->WorkingImage().read(x, y), 0);
        QCOMPARE(scripted->modalWindows, QStringList());
    }

    void sourceTextsAreBlueFirst() {
        qav::Picture picture(2, 1, qav::PixelFormat::Bit24);
        picture.write(0, 0, qav::rgb(255, 0, 0));
        picture.write(1, 0, qav::rgb(0, 0, 255));
        openPicture(picture);
        onlyRow(1, "0000FF", "00ff00");
        control<QPushButton>(*form, "Button1")->click();
        QCOMPARE(form->WorkingImage().read(0, 0), qav::rgb(0, 255, 0));
        QCOMPARE(form->WorkingImage().read(1, 0), qav::rgb(0, 0, 255));
    }

    void stopHalfwayThenUndo() {
        openPicture(gradient(16, 100));
        qav::Picture before = form->WorkingImage();
        onlyRow(16, "", "FFFFFF");
        connect(control<QProgressBar>(*form, "ProgressBar1"), &QProgressBar::valueChanged, form, [this](int row) {
            if (row == 50) control<QPushButton>(*form, "Button4")->click();
        });
        form->DoColorChange();
        QCOMPARE(form->statusText(), QString("ColorChange Complete!"));
        for (int y = 0; y < 100; ++y) QCOMPARE(form->WorkingImage().read(3, y) == qav::rgb(255, 255, 255), y < 50);
        form->UNDOZ1Click();
        QVERIFY(form->WorkingImage().sameAs(before));
    }

    // Ctrl+H during a run starts a nested run; an open during it replaces the picture under the
    // outer run, which must carry on safely (the sanitizer build checks the memory side).
    void nestedRunsAndAReplacedPicture() {
        openPicture(gradient(64, 90));
        writeBmpFile(file("small.bmp"), gradient(10, 12, qav::PixelFormat::Bit8));
        onlyRow(16, "", "0000FF");
        bool nested = false;
        connect(control<QProgressBar>(*form, "ProgressBar1"), &QProgressBar::valueChanged, form, [&](int row) {
            if (nested) return;
            nested = true;
            if (row == 30) QTest::keyClick(form, Qt::Key_H, Qt::ControlModifier);
            if (row == 60) form->OpenImageFile(file("small.bmp"));
            nested = false;
        });
        form->DoColorChange();
        QCOMPARE(form->statusText(), QString("ColorChange Complete!"));
        QCOMPARE(form->WorkingImage().width(), 10);
        QCOMPARE(form->WorkingImage().format(), qav::PixelFormat::Bit8);
    }

    // Closed, the side panel leaves the Part's window: its size, and every control inside it.
    void morePanelOpensAndClosesAgain() {
        TForm2& s = setup();
        QPushButton* more = control<QPushButton>(s, "MoreButton");
        const auto closedAsDesigned = [&] {
            QCOMPARE(s.size(), QSize(381, 279));
            QCOMPARE(more->text(), QString("More >>"));
            for (QWidget* w : s.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (!w->isVisibleTo(&s)) continue;
                QVERIFY2(QRect(0, 0, 381, 279).contains(w->geometry()), qPrintable(w->objectName()));
                if (w != more && w->objectName() != "Bevel1")
                    QVERIFY2(!w->geometry().intersects(more->geometry()), qPrintable(w->objectName()));
            }
            QVERIFY(!control<QWidget>(s, "ColoursList")->isVisibleTo(&s));
        };
        closedAsDesigned();
        more->click();
        QCOMPARE(more->text(), QString("<< Less"));
        QVERIFY(s.width() > 381);
        for (const char* name : {"PreviewCheck", "ToleranceSpin", "Count1", "Count16", "ColoursList"})
            QVERIFY2(control<QWidget>(s, name)->isVisibleTo(&s), name);
        more->click();
        closedAsDesigned();
    }

    // [Set] More and [Set] Tolerance come back at the next start; unused, they are not written.
    void thePanelAndTheToleranceAreKeptInTheSettingsFile() {
        tearDown();
        setUp("[Set]\r\nMore=1\r\nTolerance=7\r\n");
        QVERIFY(setup().moreOpen());
        QCOMPARE(control<QSpinBox>(setup(), "ToleranceSpin")->value(), 7);
        control<QSpinBox>(setup(), "ToleranceSpin")->setValue(300);  // beyond the range: the most it holds
        QVERIFY(form->close());
        QByteArray written = [&] {
            QFile f(settingsPath());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QVERIFY(written.contains("More=1\r\n"));
        QVERIFY(written.contains("Tolerance=255\r\n"));
    }

    // Preview shows the change over the view as the table is edited, counts follow, the picture stays;
    // closing ends it, and Change then gives exactly the pixels shown.
    void previewCountsAndChangeAgree() {
        qav::Picture picture(40, 30, qav::PixelFormat::Bit24);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) picture.write(x, y, x < 20 ? 0x0000FF : 0x0000F0);  // red, nearly red
        openPicture(picture);
        onlyRow(1, "FFFFFF", "00FF00");
        qav::ColorChangeTable t = setup().table();
        t.rows[1] = {"zz", "000000", true};  // a source that gives no colour
        setup().setTable(t);
        const QRgb red = qRgb(255, 0, 0), nearRed = qRgb(240, 0, 0), green = qRgb(0, 255, 0);
        QImage shown;
        inSetupWindow([&](TForm2& s) {
            control<QPushButton>(s, "MoreButton")->click();
            QTest::mouseClick(control<QCheckBox>(s, "PreviewCheck"), Qt::LeftButton);
            QLineEdit* source = control<QLineEdit>(s, "Edit1");
            source->selectAll();
            typeText(source, "0000FF");
            QTRY_COMPARE(view().pixel(5, 5), green);
            QCOMPARE(view().pixel(30, 5), nearRed);
            QVERIFY(form->WorkingImage().sameAs(picture));  // the picture itself is unchanged
            QTRY_COMPARE(countText(1), QString("600"));
            QCOMPARE(countText(2), QString("?"));
            QCOMPARE(countText(3), QString());  // disabled
            QCOMPARE(countText(16), QString());
            QSpinBox* tolerance = control<QSpinBox>(s, "ToleranceSpin");
            tolerance->selectAll();
            typeText(tolerance, "15");
            QTRY_COMPARE(view().pixel(30, 5), green);
            QTRY_COMPARE(countText(1), QString("1200"));
            shown = view();
            QTest::mouseClick(control<QPushButton>(s, "Button1"), Qt::LeftButton);
        });
        QVERIFY(!control<QCheckBox>(setup(), "PreviewCheck")->isChecked());
        QCOMPARE(view().pixel(5, 5), red);                // closing ended the preview
        control<QPushButton>(*form, "Button1")->click();  // Change
        const QImage changed = view();
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) QCOMPARE(changed.pixel(x, y), shown.pixel(x, y));
        QCOMPARE(form->WorkingImage().read(30, 5), qav::rgb(0, 255, 0));
        form->UNDOZ1Click();
        QVERIFY(form->WorkingImage().sameAs(picture));
    }

    // In the Box tool the panel counts the box as the main window shows it: its display corners at
    // the zoom of the moment, as Change then takes them.
    void thePanelCountsTheBoxAtTheZoomShown() {
        openPicture(qav::Picture(40, 30, qav::PixelFormat::Bit24));  // black
        onlyRow(1, "000000", "00FF00");
        control<QComboBox>(*form, "ComboBox1")->setCurrentText("200");
        QTest::keyClick(form, Qt::Key_F4);
        auto* image = control<QWidget>(*form, "Image1");
        QTest::mousePress(image, Qt::LeftButton, {}, {10, 10});
        QTest::mouseMove(image, {50, 30});
        QTest::mouseRelease(image, Qt::LeftButton, {}, {50, 30});
        inSetupWindow([&](TForm2& s) {
            control<QPushButton>(s, "MoreButton")->click();
            QTRY_COMPARE(countText(1), QString("200"));  // (5,5)-(25,15) in the picture
            control<QPushButton>(s, "MoreButton")->click();
            control<QPushButton>(s, "Button1")->click();
        });
        control<QPushButton>(*form, "Button1")->click();  // Change
        int changed = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) changed += form->WorkingImage().read(x, y) != 0 ? 1 : 0;
        QCOMPARE(changed, 200);
    }

    // A command that changes the picture while the preview is on ends it: the view then shows the
    // picture as that command left it.
    void aChangeOfThePictureEndsThePreview() {
        openPicture(gradient(20, 10));
        onlyRow(16, "", "00FF00");
        inSetupWindow([&](TForm2& s) {
            control<QPushButton>(s, "MoreButton")->click();
            QTest::mouseClick(control<QCheckBox>(s, "PreviewCheck"), Qt::LeftButton);
            QTRY_VERIFY(s.previewRule() != nullptr);
            QTRY_COMPARE(view().pixel(3, 3), qRgb(0, 255, 0));
            form->Invert1Click();  // as a nested command would
            QVERIFY(s.previewRule() == nullptr);
            QVERIFY(!control<QCheckBox>(s, "PreviewCheck")->isChecked());
            control<QPushButton>(s, "MoreButton")->click();
            control<QPushButton>(s, "Button1")->click();
        });
        const QImage shown = view();
        for (int x = 0; x < 20; ++x) QCOMPARE(shown.pixel(x, 3), qav::opaquePixel(form->WorkingImage().read(x, 3)));
    }

    // The list holds the picture's colours, most frequent first; a double-click or Enter puts one into
    // the first unticked row and leaves the window open; with every row ticked it beeps.
    void aColourFromTheListFillsTheFirstFreeRow() {
        qav::Picture picture(10, 4, qav::PixelFormat::Bit24);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 10; ++x) picture.write(x, y, y < 3 ? 0x0000FF : 0xFF0000);
        openPicture(picture);
        qav::ColorChangeTable t = setup().table();
        for (auto& row : t.rows) row.enabled = false;
        t.rows[0].enabled = true;  // row 1 is taken: the first colour goes to row 2
        setup().setTable(t);
        bool visibleAfterEnter = false;
        inSetupWindow([&](TForm2& s) {
            control<QPushButton>(s, "MoreButton")->click();
            QListWidget* list = control<QListWidget>(s, "ColoursList");
            QCOMPARE(list->item(0)->text(), QString("Counting…"));
            QTRY_COMPARE(list->count(), 2);
            QCOMPARE(list->item(0)->text(), QString("0000FF  30"));
            QCOMPARE(list->item(1)->text(), QString("FF0000  10"));
            // A double-click as a mouse gives it: press and release, then a second press that comes
            // as a double-click, and its release.
            const QPoint at = list->visualItemRect(list->item(0)).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
            QCOMPARE(control<QLineEdit>(s, "Edit3")->text(), QString("0000FF"));
            QVERIFY(control<QCheckBox>(s, "CheckBox2")->isChecked());
            QCOMPARE(QApplication::focusWidget(), control<QLineEdit>(s, "Edit4"));
            QCOMPARE(control<QLineEdit>(s, "Edit4")->selectedText(), control<QLineEdit>(s, "Edit4")->text());
            list->setFocus();
            list->setCurrentRow(1);
            QTest::keyClick(list, Qt::Key_Return);
            visibleAfterEnter = s.isVisible();
            QCOMPARE(control<QLineEdit>(s, "Edit5")->text(), QString("FF0000"));
            for (int k = 1; k <= 15; ++k)
                control<QCheckBox>(s, qPrintable(QString("CheckBox%1").arg(k)))->setChecked(true);
            QTest::keyClick(list, Qt::Key_Return);
            QCOMPARE(scripted->beeps, 1);
            control<QPushButton>(s, "MoreButton")->click();  // closed again for the next tests' window
            control<QPushButton>(s, "Button1")->click();
        });
        QVERIFY(visibleAfterEnter);
    }

    void editsRefuseWhatTheirCodePageCannotHold() {
        QLineEdit* title = control<QLineEdit>(setup(), "Edit31");
        title->clear();
        typeText(title, QString::fromUtf8("題名①"));
        QCOMPARE(title->text(), QString::fromUtf8("題名①"));
        typeText(title, QString::fromUtf8("\U0001F600"));
        QCOMPARE(title->text(), QString::fromUtf8("題名①"));
        QCOMPARE(scripted->beeps, 1);  // the refused key beeps
        QCOMPARE(setup().table().title, toCp932(QString::fromUtf8("題名①")));
    }

    void presetSaveAsksBeforeOverwritingAndLoadsBack() {
        onlyRow(3, "abc", "ff");
        control<QLineEdit>(setup(), "Edit31")->setText(QString::fromUtf8("表題"));
        QFile existing(file("t.QPS"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        scripted->saveAnswers = {file("t.QPS"), file("t.QPS")};
        scripted->messageAnswers = {QMessageBox::Cancel, QMessageBox::Ok};
        control<QPushButton>(setup(), "Button2")->click();
        QCOMPARE(scripted->messages, QStringList({"確認|上書しますか？", "確認|上書しますか？"}));
        QCOMPARE(scripted->saveRequests[0].filter, QString("*.QPS|*.QPS|*.*|*.*"));
        QCOMPARE(scripted->saveRequests[0].defaultSuffix, QString("QPS"));
        qav::ColorChangeTable saved = setup().table();
        onlyRow(1, "x", "y");
        scripted->openAnswers = {file("t.QPS")};
        control<QPushButton>(setup(), "Button3")->click();
        QCOMPARE(scripted->openSuffixes, QStringList({"QPS"}));  // a name typed without extension gets .QPS
        QVERIFY(setup().table() == saved);
        QCOMPARE(control<QLineEdit>(setup(), "Edit31")->text(), QString::fromUtf8("表題"));
    }

    // Text pasted into a field loses its line breaks and other control characters.
    void aPasteHoldsNoLineBreak() {
        QLineEdit* edit = control<QLineEdit>(setup(), "Edit3");
        edit->clear();
        QGuiApplication::clipboard()->setText("00\r\nFF\t\n");
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), QString("00FF"));
        QCOMPARE(setup().table().rows[1].source, std::string("00FF"));
        scripted->saveAnswers = {file("p.QPS")};
        control<QPushButton>(setup(), "Button2")->click();
        QCOMPARE(scripted->messages, QStringList());
    }

    // A row the change skips shows it: red text and a tooltip saying why, kept up to date while typing.
    void aRowWithoutAColourIsMarked() {
        QLineEdit* edit = control<QLineEdit>(setup(), "Edit5");
        auto marked = [edit] {
            return edit->palette().color(QPalette::Text) == QColor(Qt::red) && !edit->toolTip().isEmpty();
        };
        QVERIFY(!marked());
        edit->selectAll();
        typeText(edit, "zz");
        QVERIFY(marked());
        QVERIFY2(edit->toolTip().contains("skips"), qPrintable(edit->toolTip()));
        edit->selectAll();
        typeText(edit, "1000000");  // a source beyond 24 bits matches no pixel
        QVERIFY(marked());
        QTest::keyClick(edit, Qt::Key_Backspace);
        QVERIFY(!marked());
        QLineEdit* target = control<QLineEdit>(setup(), "Edit32");
        target->selectAll();
        typeText(target, "1000000");  // a target beyond 24 bits still paints
        QCOMPARE(target->toolTip(), QString());
    }

    // Bytes of a loaded file that are no CP932 text come back unchanged from a save unless their field
    // was edited; the load says which lines cannot be shown exactly.
    void loadedBytesSurviveASave() {
        std::string bytes;
        std::vector<std::string> texts(32, "000000");
        texts[0] =
            "A\x80"
            "B";
        texts[1] = "\xA0\xFE\xFF";
        texts[2] = "tab\there";
        texts[30] = "\x95\x5C\x82";  // a whole two-byte character, then a lone lead byte
        for (const std::string& t : texts) bytes += t + "\r\n";
        for (int k = 0; k < 16; ++k) bytes += "1\r\n";
        QFile in(file("odd.QPS"));
        QVERIFY(in.open(QIODevice::WriteOnly));
        in.write(bytes.data(), qint64(bytes.size()));
        in.close();
        scripted->openAnswers = {file("odd.QPS")};
        control<QPushButton>(setup(), "Button3")->click();
        QCOMPARE(scripted->messages.size(), 1);
        QVERIFY2(scripted->messages[0].contains("Line 1, 2, 3, 31 of"), qPrintable(scripted->messages[0]));
        scripted->saveAnswers = {file("again.QPS")};
        control<QPushButton>(setup(), "Button2")->click();
        QFile out(file("again.QPS"));
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(out.readAll().toStdString(), bytes);
        out.close();
        // An edited field is saved as the person sees it.
        control<QLineEdit>(setup(), "Edit1")->selectAll();
        typeText(control<QLineEdit>(setup(), "Edit1"), "0000FF");
        QCOMPARE(setup().table().rows[0].source, std::string("0000FF"));
        QCOMPARE(setup().table().rows[0].target, texts[1]);
    }

    // A line longer than a field can hold is refused, naming the line; the table stays as it was.
    void aTooLongLineIsRefused() {
        std::string bytes;
        for (int line = 1; line <= 48; ++line)
            bytes += (line == 31 ? std::string(40000, 'a') : std::string("1")) + "\r\n";
        QFile in(file("long.QPS"));
        QVERIFY(in.open(QIODevice::WriteOnly));
        in.write(bytes.data(), qint64(bytes.size()));
        in.close();
        qav::ColorChangeTable before = setup().table();
        scripted->openAnswers = {file("long.QPS")};
        control<QPushButton>(setup(), "Button3")->click();
        QCOMPARE(scripted->messages.size(), 1);
        QStringList lines = scripted->messages[0].section('|', 1).split('\n');
        QCOMPARE(lines[0], "ファイルオープンエラー[" + file("long.QPS") + "]");
        QVERIFY2(lines.value(1).startsWith("Line 31 "), qPrintable(scripted->messages[0]));
        QVERIFY(setup().table() == before);
    }

    void presetFileErrorsAreShown() {
        scripted->openAnswers = {file("none.QPS")};
        control<QPushButton>(setup(), "Button3")->click();
        QCOMPARE(scripted->messages.size(), 1);
        // The window's own text, and the reason on a second line.
        QStringList lines = scripted->messages[0].section('|', 1).split('\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], "ファイルオープンエラー[" + file("none.QPS") + "]");
        QVERIFY2(lines[1].contains("no such file", Qt::CaseInsensitive), qPrintable(lines[1]));
        scripted->saveAnswers = {file("no/such/folder/x.QPS")};
        control<QPushButton>(setup(), "Button2")->click();
        QCOMPARE(scripted->messages.size(), 2);
        QVERIFY(scripted->messages[1].endsWith("|ファイルが開けません"));
    }
};

QOBJECT_TEST(ColorChangeTest)
#include "color_change_test.moc"
