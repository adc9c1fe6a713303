// The layout window's figures and the texts of the layout and text windows, offscreen.
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "gui_fixture.h"
#include "gui_main.h"
#include "platform/text_codec.h"

class LayoutWindowTest : public QObject, GuiFixture {
    Q_OBJECT

    TForm3* layout() { return windows->Form3.get(); }
    TForm6* textWindow() { return windows->Form6.get(); }

    // The window as the print command shows it, on a printable page of the given size.
    void showLayout(int paperWidth, int paperHeight, int dpi) {
        layout()->setPrinterFigures(paperWidth, paperHeight, dpi);
        layout()->FormShow();
        layout()->show();
        QVERIFY(QTest::qWaitForWindowExposed(layout()));
    }

    // The field the person types into: the title, the line spacing or the text block.
    QWidget* field(const QString& name) {
        if (name == "title") return control<QLineEdit>(*layout(), "Edit4");
        if (name == "line spacing") return control<QLineEdit>(*textWindow(), "Edit1");
        return control<Cp932TextEdit>(*textWindow(), "Memo1");
    }
    static QString textOf(QWidget* field) {
        if (auto* line = qobject_cast<QLineEdit*>(field)) return line->text();
        return static_cast<QPlainTextEdit*>(field)->toPlainText();
    }

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // The settings file is in CP932: a character it cannot hold is refused as it is typed, with a
    // beep, and everything else typed comes back exactly after a restart.
    void charactersTheSettingsFileCannotHoldAreRefusedAsTyped_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("title") << "title";
        QTest::newRow("line spacing") << "line spacing";
        QTest::newRow("text block") << "text block";
    }
    void charactersTheSettingsFileCannotHoldAreRefusedAsTyped() {
        QFETCH(QString, name);
        QDialog* window = name == "title" ? static_cast<QDialog*>(layout()) : textWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QWidget* typedInto = field(name);
        typedInto->setFocus();
        QTest::keyClick(typedInto, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(typedInto, Qt::Key_Delete);
        typeText(typedInto, QStringLiteral("aÄb한表①"));
        QCOMPARE(textOf(typedInto), QStringLiteral("ab表①"));
        QCOMPARE(scripted->beeps, 2);
        if (name == "text block") return;  // not kept between runs
        QVERIFY(form->close());
        startWindows();
        QCOMPARE(textOf(field(name)), QStringLiteral("ab表①"));
    }

    // Pasted text and an input method's text go in whole, or not at all with a beep.
    void theTextBlockRefusesPastesAndComposedTextItCannotHold() {
        textWindow()->show();
        QVERIFY(QTest::qWaitForWindowExposed(textWindow()));
        auto* memo = control<Cp932TextEdit>(*textWindow(), "Memo1");
        memo->setFocus();
        QGuiApplication::clipboard()->setText(QStringLiteral("xÄy"));
        QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(memo->toPlainText(), QString());
        QCOMPARE(scripted->beeps, 1);
        QGuiApplication::clipboard()->setText(QStringLiteral("日本\n語"));
        QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(memo->toPlainText(), QStringLiteral("日本\n語"));
        for (const QString& composed : {QStringLiteral("Ä"), QStringLiteral("話")}) {
            QInputMethodEvent commit;
            commit.setCommitString(composed);
            QCoreApplication::sendEvent(memo, &commit);
        }
        QCOMPARE(memo->toPlainText(), QStringLiteral("日本\n語話"));
        QCOMPARE(scripted->beeps, 2);
        QCOMPARE(textWindow()->textLines(), (QStringList{"日本", "語話"}));
    }

    // The paper and the print size also in millimetres: one layout prints at half the size on a
    // printer of twice the resolution.
    void paperAndPrintSizeInMillimetres_data() {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QString>("printWidth");
        QTest::addColumn<QString>("printHeight");
        QTest::newRow("600 dpi") << 600 << "27.1"
                                 << "20.3";  // 640 dots: 270.93 tenths
        QTest::newRow("1200 dpi") << 1200 << "13.5"
                                  << "10.2";
    }
    void paperAndPrintSizeInMillimetres() {
        QFETCH(int, dpi);
        QFETCH(QString, printWidth);
        QFETCH(QString, printHeight);
        form->WorkingImage() = gradient(640, 480);
        showLayout(4960 * dpi / 600, 7016 * dpi / 600, dpi);  // the printable part of A4
        QCOMPARE(control<QLabel>(*layout(), "Label26")->text(), QString("210.0"));
        QCOMPARE(control<QLabel>(*layout(), "Label27")->text(), QString("297.0"));
        QCOMPARE(control<QLabel>(*layout(), "Label29")->text(), printWidth);
        QCOMPARE(control<QLabel>(*layout(), "Label30")->text(), printHeight);
        QTest::mouseClick(control<QPushButton>(*layout(), "Button3"), Qt::LeftButton);  // FitWidth: the paper's width
        QCOMPARE(control<QLabel>(*layout(), "Label29")->text(), QString("210.0"));
    }

    // Every figure is shown whole, however long: a smaller font where it must be, the window's own
    // size again once it fits.
    void longFiguresAreShownWhole() {
        form->WorkingImage() = gradient(64000, 1, qav::PixelFormat::Bit1);
        showLayout(4960, 7016, 600);
        auto figures = [this] {
            std::vector<QLabel*> labels;
            for (const char* name : {"Label8", "Label9", "Label10", "Label11", "Label12", "Label13", "Label26",
                                     "Label27", "Label29", "Label30"})
                labels.push_back(control<QLabel>(*layout(), name));
            return labels;
        };
        auto whole = [](QLabel* label) {
            return QFontMetrics(label->font()).horizontalAdvance(label->text()) <= label->contentsRect().width();
        };
        const int designed = QFontInfo(control<QLabel>(*layout(), "Label10")->font()).pixelSize();
        QLineEdit* size = control<QLineEdit>(*layout(), "Edit3");
        size->selectAll();
        QTest::keyClicks(size, "2000000000");  // 1 280 000 000 000 dots
        control<QLineEdit>(*layout(), "Edit1")->selectAll();
        QTest::keyClicks(control<QLineEdit>(*layout(), "Edit1"), "-2000000000");
        QCOMPARE(control<QLabel>(*layout(), "Label10")->text(), QString("1280000000000"));
        QCOMPARE(control<QLabel>(*layout(), "Label12")->text(), QString("-1277999995040"));
        QCOMPARE(control<QLabel>(*layout(), "Label29")->text(), QString());  // beyond any paper: no millimetres
        for (QLabel* label : figures()) QVERIFY2(whole(label), qPrintable(label->objectName()));
        QVERIFY(QFontInfo(control<QLabel>(*layout(), "Label12")->font()).pixelSize() < designed);
        size->selectAll();
        QTest::keyClicks(size, "1");
        control<QLineEdit>(*layout(), "Edit1")->selectAll();
        QTest::keyClicks(control<QLineEdit>(*layout(), "Edit1"), "0");
        for (QLabel* label : figures()) QCOMPARE(QFontInfo(label->font()).pixelSize(), designed);
    }
};

QOBJECT_TEST(LayoutWindowTest)
#include "layout_window_test.moc"
