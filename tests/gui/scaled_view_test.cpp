// The picture and the box frame on a screen that scales the windows (QT_SCALE_FACTOR, one ctest
// entry per factor): the picture is drawn sharp, every screen pixel one of the picture's pixels,
// and the frame shows all four sides.
#include <QComboBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include "gui_fixture.h"
#include "gui_main.h"
#include "shell/picture_view.h"
#include "widgets/widgets.h"

namespace {
// Each pixel its own colour: red and green count the column and row in steps of 8, blue is fixed,
// so any blend of two neighbours is a colour the picture does not have.
constexpr int kStep = 8, kBlue = 77;
qav::Picture numbered(int width, int height) {
    qav::Picture picture(width, height, qav::PixelFormat::Bit24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.write(x, y, qav::rgb(x * kStep, y * kStep, kBlue));
    return picture;
}
}  // namespace

class ScaledViewTest : public QObject, GuiFixture {
    Q_OBJECT

    // The window as it is on the screen, one image pixel a screen pixel.
    QImage screen() {
        QApplication::processEvents();
        return form->screen()->grabWindow(form->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    // A control's place in that image, in screen pixels (the inside of its outer pixels, which the
    // scaling may share with its neighbours).
    QRect onScreen(QWidget* widget) {
        const qreal ratio = form->devicePixelRatioF();
        const QRectF logical(widget->mapTo(form, QPoint(0, 0)), widget->size());
        return QRectF(logical.topLeft() * ratio, logical.size() * ratio).toAlignedRect();
    }

private slots:
    void init() {
        setUp();
        // Small enough to lie wholly on the test screen at twice the size.
        form->setGeometry(0, 0, 380, 280);
    }
    void cleanup() { tearDown(); }

    void thePictureIsSharpAtEveryZoom() {
        writeBmpFile(file("numbered.bmp"), numbered(31, 31));
        form->OpenImageFile(file("numbered.bmp"));
        auto* view = control<PictureView>(*form, "Image1");
        QScrollArea* scrollBox = control<QScrollArea>(*form, "ScrollBox1");
        for (const char* zoom : {"100", "150", "300", "500", "75", "25"}) {
            control<QComboBox>(*form, "ComboBox1")->setCurrentText(zoom);
            scrollBox->horizontalScrollBar()->setValue(1);  // an odd offset where there is room to scroll
            const QImage shown = screen();
            const QRect area = onScreen(view).adjusted(1, 1, -1, -1) & onScreen(scrollBox->viewport()) & shown.rect();
            QVERIFY(!area.isEmpty());
            const qreal perPixel = form->devicePixelRatioF() * form->DispPercent() / 100.0;
            const QPointF origin = QPointF(view->mapTo(form, QPoint(0, 0))) * form->devicePixelRatioF();
            // Where a screen pixel's middle lies may round by up to one screen pixel either way.
            const qreal slack = 0.5 + 1 / perPixel;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QRgb c = shown.pixel(x, y);
                    // A colour of the picture, and the one pixel that should lie there or its neighbour.
                    const QPointF at = (QPointF(x + 0.5, y + 0.5) - origin) / perPixel;
                    const QPoint drawn(qRed(c) / kStep, qGreen(c) / kStep);
                    QVERIFY2(
                        qRed(c) % kStep == 0 && qGreen(c) % kStep == 0 && qBlue(c) == kBlue,
                        qPrintable(
                            QStringLiteral("%1 %: blended colour %2 at %3,%4").arg(zoom).arg(c, 6, 16).arg(x).arg(y)));
                    QVERIFY2(std::abs(drawn.x() + 0.5 - at.x()) <= slack && std::abs(drawn.y() + 0.5 - at.y()) <= slack,
                             qPrintable(QStringLiteral("%1 %: pixel %2,%3 shown at %4,%5")
                                            .arg(zoom)
                                            .arg(drawn.x())
                                            .arg(drawn.y())
                                            .arg(x)
                                            .arg(y)));
                }
        }
    }

    // Boxes at even and odd places and sizes: each side of the frame changes the pixels along it.
    void theBoxFrameShowsFourSides() {
        writeBmpFile(file("grey.bmp"), gradient(300, 200));
        form->OpenImageFile(file("grey.bmp"));
        auto* view = control<PictureView>(*form, "Image1");
        auto* frame = control<ShapeWidget>(*form, "Shape2");
        QTest::keyClick(form, Qt::Key_F4);
        for (QRect box : {QRect(10, 10, 40, 20), QRect(11, 13, 41, 23), QRect(7, 5, 31, 17), QRect(21, 21, 3, 3)}) {
            QTest::mousePress(view, Qt::LeftButton, {}, box.topLeft());
            QTest::mouseMove(view, box.bottomRight());
            QTest::mouseRelease(view, Qt::LeftButton, {}, box.bottomRight());
            const QImage with = screen();
            frame->hide();
            const QImage without = screen();
            frame->show();
            const QRect sides = onScreen(frame);
            // The changed pixels within a pixel of each side, along its middle half.
            auto changedAlong = [&](bool horizontal, int at) {
                int changed = 0;
                const int from = horizontal ? sides.left() : sides.top();
                const int length = horizontal ? sides.width() : sides.height();
                for (int i = from + length / 4; i < from + length * 3 / 4 + 1; ++i)
                    for (int near = at - 1; near <= at + 1; ++near) {
                        QPoint p = horizontal ? QPoint(i, near) : QPoint(near, i);
                        if (with.pixel(p) != without.pixel(p)) {
                            ++changed;
                            break;
                        }
                    }
                return changed;
            };
            const QString where =
                QStringLiteral("box %1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height());
            QVERIFY2(changedAlong(true, sides.top()) > 0, qPrintable(where + ": no top side"));
            QVERIFY2(changedAlong(true, sides.bottom()) > 0, qPrintable(where + ": no bottom side"));
            QVERIFY2(changedAlong(false, sides.left()) > 0, qPrintable(where + ": no left side"));
            QVERIFY2(changedAlong(false, sides.right()) > 0, qPrintable(where + ": no right side"));
        }
    }
};

QOBJECT_TEST(ScaledViewTest)
#include "scaled_view_test.moc"
