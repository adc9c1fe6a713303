// The main window's viewing: zoom, the pointer tools, the box and its coordinates window.
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cstdint>

#include "image/error.h"
#include "platform/platform.h"
#include "shell/application.h"
#include "shell/main_form.h"
#include "shell/viewer_rules.h"
#include "ui_main.h"
#include "widgets/widgets.h"

void TForm1::connectViewing() {
    // A typed zoom is taken as typed: no completion from the list ("30" must not become "300").
    ui->ComboBox1->setCompleter(nullptr);
    // The menu's shortcuts work while the zoom box has the focus; Return hands the focus back to the picture.
    auto* shortcutsFirst = new MenuShortcutsFirst(this);
    ui->ComboBox1->installEventFilter(shortcutsFirst);
    ui->ComboBox1->lineEdit()->installEventFilter(shortcutsFirst);
    connect(ui->ComboBox1->lineEdit(), &QLineEdit::returnPressed, ui->ScrollBox1,
            [this] { ui->ScrollBox1->setFocus(); });
    connectCommand(ui->ComboBox1, &QComboBox::currentTextChanged, &TForm1::ComboBox1Change);
    connectCommand(ui->SpeedButton1, &QToolButton::clicked, &TForm1::SpeedButton1Click);
    connectCommand(ui->SpeedButton2, &QToolButton::clicked, &TForm1::SpeedButton2Click);
    connectCommand(ui->SpeedButton3, &QToolButton::clicked, &TForm1::SpeedButton3Click);
    connectCommand(ui->spuitS1, &QAction::triggered, &TForm1::spuitS1Click);
    connectCommand(ui->Hand1, &QAction::triggered, &TForm1::Hand1Click);
    connectCommand(ui->Box1, &QAction::triggered, &TForm1::Box1Click);
    connectCommand(ui->Label3, &ClickLabel::clicked, &TForm1::Label3Click);
    connectCommand(ui->Shape2, &ShapeWidget::mousePressed, &TForm1::Shape2MouseDown);
    // The zoom keys belong to the window, not to a menu.
    addActions({ui->ZoomIn1, ui->ZoomOut1, ui->ZoomReset1});
    ui->ZoomIn1->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    connectCommand(ui->ZoomIn1, &QAction::triggered, &TForm1::ZoomIn1Click);
    connectCommand(ui->ZoomOut1, &QAction::triggered, &TForm1::ZoomOut1Click);
    connectCommand(ui->ZoomReset1, &QAction::triggered, &TForm1::ZoomReset1Click);
    // The wheel over the picture, the frame or the empty area reaches the scroll box's visible area.
    ui->ScrollBox1->viewport()->installEventFilter(this);
    auto mouse = [this](auto signal, void (TForm1::*handler)(int, int), WhileOpening rule) {
        connectCommand(
            ui->Image1, signal,
            [handler](TForm1* form, QMouseEvent* event) {
                QPoint at = event->position().toPoint();
                (form->*handler)(at.x(), at.y());
            },
            rule);
    };
    mouse(&PictureView::mousePressed, &TForm1::Image1MouseDown, WhileOpening::Refuse);
    mouse(&PictureView::mouseMoved, &TForm1::Image1MouseMove, WhileOpening::Ignore);
    mouse(&PictureView::mouseReleased, &TForm1::Image1MouseUp, WhileOpening::Ignore);
}

void TForm1::ComboBox1Change() {
    zoomText_ = ui->ComboBox1->currentText();
    document_.setDispPercent(qav::zoomFromText(zoomText_.toStdString()));
    UpdateImageSize();
    if (document_.ToolMode() == qav::kToolBox) ShowBoxText();
}

void TForm1::zoomKeeping(int percent, QPoint anchor) {
    QScrollBar* h = ui->ScrollBox1->horizontalScrollBar();
    QScrollBar* v = ui->ScrollBox1->verticalScrollBar();
    const int x = qav::anchoredScroll(h->value(), anchor.x(), DispPercent(), percent);
    const int y = qav::anchoredScroll(v->value(), anchor.y(), DispPercent(), percent);
    ui->ComboBox1->setCurrentText(QString::number(percent));
    if (DispPercent() != percent) return;
    h->setValue(x);
    v->setValue(y);
}

void TForm1::stepZoom(int notches, QPoint anchor) {
    std::vector<int> steps;
    for (int i = 0; i < ui->ComboBox1->count(); ++i) steps.push_back(ui->ComboBox1->itemText(i).toInt());
    if (auto percent = qav::steppedZoom(steps, DispPercent(), notches)) zoomKeeping(*percent, anchor);
}

QPoint TForm1::visibleCentre() const { return ui->ScrollBox1->viewport()->rect().center(); }

void TForm1::ZoomIn1Click() { stepZoom(1, visibleCentre()); }
void TForm1::ZoomOut1Click() { stepZoom(-1, visibleCentre()); }
void TForm1::ZoomReset1Click() { zoomKeeping(qav::kDefaultZoom, visibleCentre()); }

namespace {
constexpr int kNotch = 120;  // a wheel's angle per notch, in eighths of a degree
}  // namespace

// Ctrl+wheel zooms about the pointer, a step a notch; Shift+wheel scrolls sideways as far as the
// plain wheel scrolls down. Everything else is the scroll box's own.
void TForm1::ScrollBox1Wheel(QWheelEvent* event) {
    const QPoint turn = event->angleDelta();
    const int delta = turn.y() != 0 ? turn.y() : turn.x();
    if (event->modifiers() & Qt::ControlModifier) {
        if (!mayRun(WhileOpening::Refuse)) return;
        zoomWheelRest_ += delta;
        // The list has a handful of steps: a wild turn takes no more than all of them.
        const int notches = int(std::clamp<std::int64_t>(zoomWheelRest_ / kNotch, -100, 100));
        zoomWheelRest_ %= kNotch;
        if (notches != 0) stepZoom(notches, event->position().toPoint());
    } else {
        QScrollBar* h = ui->ScrollBox1->horizontalScrollBar();
        const std::int64_t by = std::int64_t(delta) * QApplication::wheelScrollLines() * h->singleStep() / kNotch;
        h->setValue(int(std::clamp<std::int64_t>(h->value() - by, h->minimum(), h->maximum())));
    }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->ScrollBox1->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) {
            guarded(this, [this, wheel] { ScrollBox1Wheel(wheel); });
            wheel->accept();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::ShowBoxText() {
    const qav::Document& d = document_;
    ui->Label3->setText(
        QString::fromStdString(qav::boxText(d.BoxX1(), d.BoxY1(), d.BoxX2(), d.BoxY2(), d.DispPercent())));
}

QToolButton* TForm1::toolButton(int toolMode) const {
    QToolButton* const buttons[] = {ui->SpeedButton1, ui->SpeedButton2, ui->SpeedButton3};
    return buttons[toolMode];
}

void TForm1::chooseTool(int toolMode) {
    document_.setToolMode(toolMode);
    toolButton(toolMode)->setChecked(true);
    static const Qt::CursorShape cursors[] = {Qt::ArrowCursor, Qt::PointingHandCursor, Qt::CrossCursor};
    ui->Image1->setCursor(cursors[toolMode]);
    ui->Shape2->setVisible(toolMode == qav::kToolBox);
    if (toolMode == qav::kToolBox) {
        placeBoxFrame();
        ShowBoxText();
    } else {
        fitScrollBoxContents();
        ui->Label3->setText(QStringLiteral("-"));
    }
}

void TForm1::SpeedButton1Click() { chooseTool(qav::kToolSpuit); }
void TForm1::SpeedButton2Click() { chooseTool(qav::kToolHand); }
void TForm1::SpeedButton3Click() { chooseTool(qav::kToolBox); }
void TForm1::spuitS1Click() { chooseTool(qav::kToolSpuit); }
void TForm1::Hand1Click() { chooseTool(qav::kToolHand); }
void TForm1::Box1Click() { chooseTool(qav::kToolBox); }

// The frame follows the box corners; a box dragged left or upward is drawn normalised.
void TForm1::placeBoxFrame() {
    // Typed corners may be any whole numbers: work in 64 bits and keep to what a widget can be.
    auto span = [](int a, int b) {
        return int(std::min<std::int64_t>(std::abs(std::int64_t(b) - a), QWIDGETSIZE_MAX));
    };
    const qav::Document& d = document_;
    ui->Shape2->setGeometry(std::min(d.BoxX1(), d.BoxX2()), std::min(d.BoxY1(), d.BoxY2()), span(d.BoxX1(), d.BoxX2()),
                            span(d.BoxY1(), d.BoxY2()));
    ui->Shape2->raise();
    fitScrollBoxContents();
}

// The scroll box holds the picture and, beside it rather than inside it, the box frame: a frame
// reaching past the picture's right or bottom edge is drawn whole there, and the scroll bars reach it.
void TForm1::fitScrollBoxContents() {
    QRect covered = ui->Image1->geometry();
    if (ui->Shape2->isVisibleTo(this)) {
        const QRect frame = ui->Shape2->geometry();
        auto end = [](int start, int length) {
            return int(std::clamp<std::int64_t>(std::int64_t(start) + length, 0, QWIDGETSIZE_MAX));
        };
        covered.setWidth(std::max(covered.width(), end(frame.x(), frame.width())));
        covered.setHeight(std::max(covered.height(), end(frame.y(), frame.height())));
    }
    ui->ScrollBox1Contents->resize(covered.size());
}

void TForm1::Image1MouseDown(int X, int Y) {
    switch (document_.ToolMode()) {
        case qav::kToolSpuit: {
            qav::Colour c = WorkingImage().read(qav::toPicture(X, DispPercent()), qav::toPicture(Y, DispPercent()));
            // Six hex digits, each possibly as wide as a "D"; FFFFFFFF where there is no pixel.
            setFittingText(ui->Edit2, QString::fromStdString(qav::colourText(c)), QStringLiteral("DDDDDD"));
            ui->Shape1->setFillColour(c == qav::kOutside ? QColor(Qt::white)
                                                         : QColor(qav::redOf(c), qav::greenOf(c), qav::blueOf(c)));
            break;
        }
        case qav::kToolHand:
            pointer_.HandAnchorX = X;
            pointer_.HandAnchorY = Y;
            pointer_.HandDragging = true;
            break;
        case qav::kToolBox:
            document_.startBox(X, Y);
            placeBoxFrame();
            pointer_.BoxDragging = true;
            ShowBoxText();
            break;
    }
}

void TForm1::Image1MouseMove(int X, int Y) {
    const int toolMode = document_.ToolMode();
    if (toolMode == qav::kToolSpuit) {
        ui->Label3->setText(QString::fromStdString(qav::pointerReadout(WorkingImage(), X, Y, DispPercent())));
    } else if (toolMode == qav::kToolHand && pointer_.HandDragging) {
        QScrollBar* h = ui->ScrollBox1->horizontalScrollBar();
        QScrollBar* v = ui->ScrollBox1->verticalScrollBar();
        int dx = pointer_.HandAnchorX - X, dy = pointer_.HandAnchorY - Y;
        h->setValue(h->value() + dx);
        v->setValue(v->value() + dy);
        pointer_.HandAnchorX = X;
        pointer_.HandAnchorY = Y;
    } else if (toolMode == qav::kToolBox && pointer_.BoxDragging) {
        document_.setBoxEnd(X, Y);
        placeBoxFrame();
        ShowBoxText();
    }
}

void TForm1::Image1MouseUp(int X, int Y) {
    if (document_.ToolMode() == qav::kToolHand) {
        pointer_.HandDragging = false;
    } else if (document_.ToolMode() == qav::kToolBox) {
        document_.setBoxEnd(X, Y);
        placeBoxFrame();
        pointer_.BoxDragging = false;
        ShowBoxText();
    }
}

void TForm1::Shape2MouseDown() {
    if (document_.ToolMode() != qav::kToolBox) return;
    document_.startBox(0, 0);
    placeBoxFrame();
    ShowBoxText();
}

namespace {
// A typed corner in display coordinates, or the conversion error the user sees: also for a number
// that the zoom would carry beyond the number range.
int cornerValue(const QString& typed, int dispPercent) {
    std::string text = typed.toStdString();
    auto value = qav::parseWholeNumber(text);
    auto display = value ? qav::displayFromTyped(*value, dispPercent) : std::nullopt;
    if (!display) throw qav::Error("'" + text + "' is not a valid integer value");
    return *display;
}
}  // namespace

void TForm1::Label3Click() {
    if (document_.ToolMode() != qav::kToolBox || !windows_) return;
    TForm7& form = *windows_->Form7;
    form.FormShow();
    platform().showModal(&form);
    // Read back one by one: a bad text stops here, the corners before it keep their new values.
    for (int corner = 0; corner < 4; ++corner)
        document_.setBoxCorner(corner, cornerValue(form.cornerText(corner), DispPercent()));
    ShowBoxText();
    placeBoxFrame();
}
