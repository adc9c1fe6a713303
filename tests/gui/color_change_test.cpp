// The colour-change window and the change run from the main window, offscreen.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include "colorchange/preset_file.h"
#include "gui_fixture.h"
#include "gui_main.h"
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

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void theWindowIsBuiltWithItsDesignedValues() {
        TForm2 designed;  // the settings file replaces these at the first show of the main window
        QCOMPARE(designed.windowTitle(), QString("Color Change Setup"));
        QCOMPARE(designed.ui.Edit31->text(), QString("title"));
        QCOMPARE(designed.ui.Label18->text(), QString("OTHER"));
        QCOMPARE(designed.ui.Label17->text(), QString("R[00-FF] G[00-FF] B[00-FF]"));
        QVERIFY(designed.ui.Button1->isDefault());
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
        const QString titleBefore = setup().ui.Edit31->text(), sourceBefore = setup().ui.Edit1->text();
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
        QCOMPARE(focused, setup().ui.Button1);
        QVERIFY(!stuck);
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(setup().ui.Edit31->text(), titleBefore);
        QCOMPARE(setup().ui.Edit1->text(), sourceBefore);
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

    void editsRefuseWhatTheirCodePageCannotHold() {
        QLineEdit* title = setup().ui.Edit31;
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
        setup().ui.Edit31->setText(QString::fromUtf8("表題"));
        QFile existing(file("t.QPS"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        scripted->saveAnswers = {file("t.QPS"), file("t.QPS")};
        scripted->messageAnswers = {QMessageBox::Cancel, QMessageBox::Ok};
        setup().ui.Button2->click();
        QCOMPARE(scripted->messages, QStringList({"確認|上書しますか？", "確認|上書しますか？"}));
        QCOMPARE(scripted->saveRequests[0].filter, QString("*.QPS|*.QPS|*.*|*.*"));
        QCOMPARE(scripted->saveRequests[0].defaultSuffix, QString("QPS"));
        qav::ColorChangeTable saved = setup().table();
        onlyRow(1, "x", "y");
        scripted->openAnswers = {file("t.QPS")};
        setup().ui.Button3->click();
        QCOMPARE(scripted->openSuffixes, QStringList({"QPS"}));  // a name typed without extension gets .QPS
        QVERIFY(setup().table() == saved);
        QCOMPARE(setup().ui.Edit31->text(), QString::fromUtf8("表題"));
    }

    // Text pasted into a field loses its line breaks and other control characters.
    void aPasteHoldsNoLineBreak() {
        QLineEdit* edit = setup().ui.Edit3;
        edit->clear();
        QGuiApplication::clipboard()->setText("00\r\nFF\t\n");
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), QString("00FF"));
        QCOMPARE(setup().table().rows[1].source, std::string("00FF"));
        scripted->saveAnswers = {file("p.QPS")};
        setup().ui.Button2->click();
        QCOMPARE(scripted->messages, QStringList());
    }

    // A row the change skips shows it: red text and a tooltip saying why, kept up to date while typing.
    void aRowWithoutAColourIsMarked() {
        QLineEdit* edit = setup().ui.Edit5;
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
        QLineEdit* target = setup().ui.Edit32;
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
        setup().ui.Button3->click();
        QCOMPARE(scripted->messages.size(), 1);
        QVERIFY2(scripted->messages[0].contains("Line 1, 2, 3, 31 of"), qPrintable(scripted->messages[0]));
        scripted->saveAnswers = {file("again.QPS")};
        setup().ui.Button2->click();
        QFile out(file("again.QPS"));
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(out.readAll().toStdString(), bytes);
        out.close();
        // An edited field is saved as the person sees it.
        setup().ui.Edit1->selectAll();
        typeText(setup().ui.Edit1, "0000FF");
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
        setup().ui.Button3->click();
        QCOMPARE(scripted->messages.size(), 1);
        QStringList lines = scripted->messages[0].section('|', 1).split('\n');
        QCOMPARE(lines[0], "ファイルオープンエラー[" + file("long.QPS") + "]");
        QVERIFY2(lines.value(1).startsWith("Line 31 "), qPrintable(scripted->messages[0]));
        QVERIFY(setup().table() == before);
    }

    void presetFileErrorsAreShown() {
        scripted->openAnswers = {file("none.QPS")};
        setup().ui.Button3->click();
        QCOMPARE(scripted->messages.size(), 1);
        // The window's own text, and the reason on a second line.
        QStringList lines = scripted->messages[0].section('|', 1).split('\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], "ファイルオープンエラー[" + file("none.QPS") + "]");
        QVERIFY2(lines[1].contains("no such file", Qt::CaseInsensitive), qPrintable(lines[1]));
        scripted->saveAnswers = {file("no/such/folder/x.QPS")};
        setup().ui.Button2->click();
        QCOMPARE(scripted->messages.size(), 2);
        QVERIFY(scripted->messages[1].endsWith("|ファイルが開けません"));
    }
};

QOBJECT_TEST(ColorChangeTest)
#include "color_change_test.moc"
