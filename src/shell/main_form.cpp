#include "shell/main_form.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QShortcut>
#include <QShowEvent>
#include <QSignalBlocker>
#include <algorithm>

#include "colorchange/table_survey.h"
#include "platform/platform.h"
#include "settings/settings_binding.h"
#include "shell/application.h"
#include "ui_main.h"
#include "widgets/widgets.h"

TForm1::TForm1(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::TForm1>()) {
    ui->setupUi(this);
    ui->Image1->setDocument(document_);
    statusLabel_ = new QLabel(this);
    statusLabel_->setObjectName(QStringLiteral("StatusText"));
    ui->StatusBar1->addWidget(statusLabel_, 1);
    ui->Shape2->setKind(ShapeWidget::Kind::Frame);
    connectCommands();
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() { setAcceptDrops(true); }

QString TForm1::captionPrefix() { return QStringLiteral("QavPrint Ver 0.19 (Linux edition, free software) - "); }

QString TForm1::statusText() const { return statusLabel_->text(); }

void TForm1::setStatus(const QString& text) { statusLabel_->setText(text); }

void TForm1::connectCommands() {
    connectCommand(ui->Open1, &QAction::triggered, &TForm1::Open1Click);
    connectCommand(ui->Button2, &QPushButton::clicked, &TForm1::Open1Click);
    connectCommand(ui->SaveAs1, &QAction::triggered, &TForm1::SaveAs1Click);
    connectCommand(ui->Button6, &QPushButton::clicked, &TForm1::SaveAs1Click);
    connectCommand(ui->NextPage1, &QAction::triggered, &TForm1::NextPage1Click);
    connectCommand(ui->PrevPage1, &QAction::triggered, &TForm1::PrevPage1Click);
    connectCommand(ui->UNDOZ1, &QAction::triggered, &TForm1::UNDOZ1Click);
    connectCommand(ui->Stop1, &QAction::triggered, &TForm1::Stop1Click, WhileOpening::Act);
    connectCommand(ui->Button4, &QPushButton::clicked, &TForm1::Button4Click, WhileOpening::Act);
    connectCommand(ui->HELP1, &QAction::triggered, &TForm1::HELP1Click);
    connectCommand(ui->SetupS1, &QAction::triggered, &TForm1::SetupS1Click);
    connectCommand(ui->Button3, &QPushButton::clicked, &TForm1::SetupS1Click);
    connectCommand(ui->Button1, &QPushButton::clicked, &TForm1::DoColorChange);
    connectCommand(ui->ChangeH1, &QAction::triggered, &TForm1::DoColorChange);
    connectCommand(ui->Copy1, &QAction::triggered, &TForm1::Copy1Click);
    connectCommand(ui->Paste1, &QAction::triggered, &TForm1::Paste1Click);
    connectCommand(ui->Information1, &QAction::triggered, &TForm1::Information1Click);
    connectCommand(ui->Exit1, &QAction::triggered, &TForm1::Exit1Click, WhileOpening::Act);
    connectViewing();
    connectRecentFiles();
    connectPrinting();
    connectAdjustments();
    // Esc presses Stop, as a dialog's cancel button would.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, ui->Button4, &QPushButton::click);
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TForm1::FormShow() {
    LoadSettings();
    setWindowTitle(captionPrefix());
    bool ok = false;
    zoomText_ = ui->ComboBox1->currentText();
    int percent = zoomText_.toInt(&ok);
    document_.setDispPercent(ok ? percent : 100);
    // The depth commands get their Ctrl+digit keys only now; their captions already name the keys.
    ui->N24bit1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_2));
    ui->N16bit61->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_6));
    ui->N15bit51->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_5));
    ui->N8bit1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_8));
    ui->N4bit1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_4));
    ui->N1bit11->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
    // Start with the picture area focused, so Ctrl+C, Ctrl+V and Ctrl+Z reach the picture commands
    // rather than the zoom box's text.
    ui->ScrollBox1->setFocus();
}

void TForm1::setWindows(Windows* windows) {
    windows_ = windows;
    if (!windows_) return;
    print_ = std::make_unique<PrintSession>(*windows_->Form3, *windows_->Form5, *this, this);
    settings_ = bindSettings(*windows_);
    connectColourPreview();
}

void TForm1::connectColourPreview() {
    TForm2* setup = windows_->Form2.get();
    connectGuarded(setup, &TForm2::previewChanged, this, [setup](TForm1* form) {
        std::shared_ptr<const qav::ColorChangeRule> rule = setup->previewRule();
        if (!rule) {
            form->ui->Image1->setSampler({});
            return;
        }
        form->ui->Image1->setSampler([rule, region = setup->previewRegion()](
                                         const qav::Picture& picture, const qav::Rect& source, const qav::Rect& dest,
                                         const qav::Rect& area, std::uint32_t* out, std::ptrdiff_t stride) {
            qav::sampleChanged(picture, region, *rule, source, dest, area, out, stride);
        });
    });
}

void TForm1::endColourPreview() {
    if (windows_ && windows_->Form2) windows_->Form2->endPreview();
}

void TForm1::UpdateImageSize() {
    const qav::Picture& picture = WorkingImage();
    // A very wide picture at a high zoom would pass the largest size a widget can have.
    auto displayed = [this](int pictureSize) {
        return int(std::min<std::int64_t>(std::int64_t(pictureSize) * DispPercent() / 100, QWIDGETSIZE_MAX));
    };
    ui->Image1->resize(displayed(picture.width()), displayed(picture.height()));
    ui->Image1->update();
    fitScrollBoxContents();
}

// The restored picture may differ in size from the one shown (after a trim or a paste): the display
// takes its size, so it is not drawn stretched and the pointer tools hit the pixels shown.
void TForm1::UNDOZ1Click() {
    endColourPreview();
    document_.Undo();
    UpdateImageSize();
    setStatus(QStringLiteral("UNDO!"));
}

void TForm1::Stop() {
    running_ = false;
    setStatus(QStringLiteral("Stop!"));
}

void TForm1::Stop1Click() { Stop(); }

bool TForm1::mayRun(WhileOpening rule) {
    if (!opening_ || rule == WhileOpening::Act) return true;
    if (rule == WhileOpening::Refuse) refuseWhileOpening();
    return false;
}

void TForm1::refuseWhileOpening() {
    platform().beep();
    // A tool button or the zoom box changed as it was clicked or typed in: they show again what is in use.
    toolButton(document_.ToolMode())->setChecked(true);
    const QSignalBlocker blocker(ui->ComboBox1);
    ui->ComboBox1->setEditText(zoomText_);
}

// A running operation is stopped first, as Stop does: otherwise it would run on in a hidden window.
void TForm1::Exit1Click() {
    if (running_) Stop();
    close();
}
void TForm1::Button4Click() { Stop(); }

void TForm1::HELP1Click() { platform().showHelp(this, helpFileFor(QCoreApplication::applicationDirPath())); }

void TForm1::SetupS1Click() {
    if (!windows_) return;
    centreOnScreen(windows_->Form2.get());
    platform().showModal(windows_->Form2.get());
}

// A bar whose maximum equals its minimum is drawn as an endless "busy" animation; an empty picture
// gets an empty, still bar instead.
void TForm1::setProgressMax(int max) { ui->ProgressBar1->setMaximum(std::max(max, 1)); }

void TForm1::setProgress(int position) {
    // The bar is set only when the length it draws changes (a bar no wider than its maximum in
    // pixels still gets every value): setting it costs a repaint and more.
    QProgressBar* bar = ui->ProgressBar1;
    auto drawn = [bar](int value) {
        return bar->maximum() > bar->minimum() ? std::int64_t(value) * bar->width() / (bar->maximum() - bar->minimum())
                                               : std::int64_t(0);
    };
    if (position == bar->value() || (position != 0 && drawn(position) == drawn(bar->value()))) return;
    bar->setValue(position);
}

void TForm1::showRows(int first, int last) {
    // A visible picture shows the rows done since the last look; only they are drawn again.
    if (ui->Image1->isVisible()) ui->Image1->updatePictureRows(first, last);
}

bool TForm1::keepPictureVisible() const { return ui->CheckBox1->isChecked(); }

void TForm1::setPictureVisible(bool visible) {
    ui->Image1->setVisible(visible);
    ui->Image1->update();
}

void TForm1::processMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// About one screen refresh: Stop acts and the picture on show moves within what a person perceives.
std::chrono::milliseconds TForm1::messageInterval() const { return std::chrono::milliseconds(15); }

void TForm1::setStatusText(const std::string& text) { setStatus(QString::fromStdString(text)); }
