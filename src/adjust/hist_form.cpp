#include "adjust/hist_form.h"

#include <QKeyEvent>
#include <QScreen>
#include <QWheelEvent>
#include <algorithm>
#include <vector>

#include "adjust/canvas_image.h"
#include "platform/platform.h"
#include "ui_hist.h"

namespace {

constexpr QPoint kDesignedPlace(396, 462);

// White with a one-pixel black line along the top and left edges: a black-framed white rectangle
// larger than the area, drawn from its corner.
void clearArea(CanvasImage* area) {
    QImage& image = area->bitmap();
    image.fill(Qt::white);
    const QRgb black = qRgb(0, 0, 0);
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, 0, black);
    for (int y = 0; y < image.height(); ++y) image.setPixel(0, y, black);
    area->update();
}

QRgb toRgb(qav::Colour c) { return qRgb(qav::redOf(c), qav::greenOf(c), qav::blueOf(c)); }

}  // namespace

TForm8::TForm8(const qav::Document& document, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TForm8>()), document_(document) {
    ui->setupUi(this);
    // A fixed dialog frame: a title and a close box, which gives Cancel; no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(481, 398);
    move(kDesignedPlace);
    for (QScrollBar* bar : findChildren<QScrollBar*>()) bar->installEventFilter(this);
    connectGuarded(ui->ScrollBar1, &QScrollBar::valueChanged, this, &TForm8::ScrollBar1Change);
    connectGuarded(ui->ScrollBar2, &QScrollBar::valueChanged, this, &TForm8::ScrollBar2Change);
    connectGuarded(ui->ScrollBar3, &QScrollBar::valueChanged, this, &TForm8::ScrollBar3Change);
    connectGuarded(ui->ScrollBar4, &QScrollBar::valueChanged, this, &TForm8::ScrollBar4Change);
    connectGuarded(ui->ScrollBar5, &QScrollBar::valueChanged, this, &TForm8::ScrollBar5Change);
    connectGuarded(ui->ScrollBar6, &QScrollBar::valueChanged, this, &TForm8::ScrollBar6Change);
    connectGuarded(ui->RadioButton1, &QRadioButton::clicked, this, &TForm8::RadioButton1Click);
    connectGuarded(ui->RadioButton2, &QRadioButton::clicked, this, &TForm8::RadioButton2Click);
    connect(ui->Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->Button4, &QPushButton::clicked, this, &QDialog::reject);
    connectGuarded(ui->Button2, &QPushButton::clicked, this, &TForm8::Button2Click);
    connectGuarded(ui->Button3, &QPushButton::clicked, this, &TForm8::Button3Click);
}

TForm8::~TForm8() = default;

qav::LevelSettings TForm8::settings() const {
    return {ui->RadioButton2->isChecked(), ui->Edit1->text().toInt(), ui->Edit2->text().toInt(),
            ui->Edit3->text().toInt(), ui->Edit4->text().toInt()};
}

void TForm8::showEvent(QShowEvent* event) {
    placeOnScreen();
    QDialog::showEvent(event);
    guarded(this, [this] { FormShow(); });
}

// Neither button is the cancel button, so Esc does not close the window; the close box does.
void TForm8::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// A scroll bar turns its arrow keys round (so that the wheel scrolls the usual way), which on a
// horizontal bar would make Left move right; here Left moves left and Right moves right. The wheel
// moves a value by one step a notch, as an arrow does (not by several, as for a scrolled page).
bool TForm8::eventFilter(QObject* watched, QEvent* event) {
    auto* bar = qobject_cast<QScrollBar*>(watched);
    if (bar && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        wheelTurned_ += (delta.y() != 0 ? delta.y() : delta.x()) * (wheel->inverted() ? -1 : 1);
        for (; wheelTurned_ >= kWheelNotch; wheelTurned_ -= kWheelNotch)
            bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        for (; wheelTurned_ <= -kWheelNotch; wheelTurned_ += kWheelNotch)
            bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        return true;
    }
    if (bar && bar->orientation() == Qt::Horizontal && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool plain =
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;  // arrows may come as keypad keys
        if (plain && (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right)) {
            bar->triggerAction(key->key() == Qt::Key_Left ? QAbstractSlider::SliderSingleStepSub
                                                          : QAbstractSlider::SliderSingleStepAdd);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The designed place, moved in as far as needed when the screen is smaller.
void TForm8::placeOnScreen() {
    QScreen* screen = QGuiApplication::screenAt(kDesignedPlace);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QSize frame = frameGeometry().size().expandedTo(size());
    const int x = std::max(area.left(), std::min(kDesignedPlace.x(), area.right() + 1 - frame.width()));
    const int y = std::max(area.top(), std::min(kDesignedPlace.y(), area.bottom() + 1 - frame.height()));
    move(x, y);
}

void TForm8::FormShow() {
    clearArea(ui->Image1);
    clearArea(ui->Image2);
    clearArea(ui->Image3);
    // A picture narrower or lower than the preview has no offset to choose: the bar runs 0..0.
    ui->ScrollBar3->setMaximum(qav::previewOffsetMax(picture().width()));
    ui->ScrollBar4->setMaximum(qav::previewOffsetMax(picture().height()));
    DrawLevelPreview();
}

void TForm8::valueMoved(QScrollBar* bar, QLineEdit* edit) {
    edit->setText(QString::number(bar->value()));
    DrawLevelCurve();
    DrawLevelPreview();
}

void TForm8::ScrollBar1Change() { valueMoved(ui->ScrollBar1, ui->Edit1); }
void TForm8::ScrollBar2Change() { valueMoved(ui->ScrollBar2, ui->Edit2); }
void TForm8::ScrollBar5Change() { valueMoved(ui->ScrollBar5, ui->Edit3); }
void TForm8::ScrollBar6Change() { valueMoved(ui->ScrollBar6, ui->Edit4); }
void TForm8::ScrollBar3Change() { DrawLevelPreview(); }
void TForm8::ScrollBar4Change() { DrawLevelPreview(); }

void TForm8::RadioButton1Click() {
    DrawLevelCurve();
    DrawLevelPreview();
}

void TForm8::RadioButton2Click() {
    DrawLevelCurve();
    DrawLevelPreview();
}

void TForm8::Button3Click() {
    DrawLevelCurve();
    DrawLevelPreview();
}

void TForm8::DrawLevelCurve() {
    const auto rows = qav::levelCurveRows(settings());
    clearArea(ui->Image3);
    QImage& image = ui->Image3->bitmap();
    for (int i = 0; i < qav::kCurvePoints; ++i) image.setPixel(i, rows[std::size_t(i)], qRgb(255, 0, 0));
}

void TForm8::DrawLevelPreview() {
    std::vector<qav::Colour> pixels(std::size_t(qav::kPreviewSize) * qav::kPreviewSize);
    qav::levelPreview(picture(), ui->ScrollBar3->value(), ui->ScrollBar4->value(), qav::LevelRule(settings()),
                      std::span<qav::Colour, std::size_t(qav::kPreviewSize) * qav::kPreviewSize>(pixels));
    QImage& image = ui->Image2->bitmap();
    const int width = std::min(image.width(), qav::kPreviewSize), height = std::min(image.height(), qav::kPreviewSize);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) line[x] = toRgb(pixels[std::size_t(y) * qav::kPreviewSize + std::size_t(x)]);
    }
    ui->Image2->update();
}

// Drawn over what the area already shows; the area is cleared only when the window is shown.
void TForm8::Button2Click() {
    const qav::Histogram counts = qav::histogramCounts(picture());
    const std::uint64_t largest = *std::max_element(counts.begin(), counts.end());
    QImage& image = ui->Image1->bitmap();
    const int height = std::min(image.height(), qav::kHistogramHeight);
    for (int i = 0; i < std::min(image.width(), 256); ++i)
        for (int y = qav::histogramLineTop(counts[std::size_t(i)], largest); y < height; ++y)
            image.setPixel(i, y, qRgb(0, 0, 0));
    ui->Image1->update();
}
