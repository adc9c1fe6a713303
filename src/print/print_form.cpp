/*
 * Drives the print layout dialog, whose edits and up-downs hold the layout as text. layoutTexts
 * gathers that text for the qav::print layout functions, and UpdatePreview redraws the preview
 * bitmap and the derived figures whenever an edit, check box or command changes them. The print
 * job first writes the printer figures with setPrinterFigures, then calls FormShow, which counts
 * the page being laid out into PageCount. The child PagesForm lists and removes kept pages through
 * the functions given to setKeptPages. A press and release on the preview move the picture.
 */
#include "print/print_form.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/platform.h"
#include "platform/text_codec.h"
#include "print/edit_form.h"
#include "print/pages_form.h"
#include "print/up_down.h"
#include "ui_print.h"
#include "widgets/widgets.h"

namespace qp = qav::print;

namespace {
// The layout helpers take std::string, so the controls' text is converted here.
std::string text(const QLabel* label) { return label->text().toStdString(); }
std::string text(const QLineEdit* edit) { return edit->text().toStdString(); }
QString fromNumberText(const std::string& number) { return QString::fromStdString(number); }
}  // namespace

TForm3::TForm3(const qav::Document& document, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TForm3>()), document_(document) {
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    centreOnScreen(this);
    // bitmap_ is repainted on each UpdatePreview and shown by Image1. It starts white so the label
    // has a picture before the first refresh.
    bitmap_ = QImage(qp::kPreviewSide, qp::kPreviewSide, QImage::Format_RGB32);
    bitmap_.fill(Qt::white);

    // Edit4, the title, has no up-down, which is why UpDown4 pairs with Edit5.
    const std::array<std::pair<UpDown*, QLineEdit*>, 7> pairs{{{ui->UpDown1, ui->Edit1},
                                                               {ui->UpDown2, ui->Edit2},
                                                               {ui->UpDown3, ui->Edit3},
                                                               {ui->UpDown4, ui->Edit5},
                                                               {ui->UpDown5, ui->Edit6},
                                                               {ui->UpDown6, ui->Edit7},
                                                               {ui->UpDown7, ui->Edit8}}};
    for (auto [upDown, edit] : pairs) {
        upDown->setBuddy(edit);
        upDown->setIncrement(100);
    }
    // Every edit, Edit4 included, redraws the preview as it changes, because the title is drawn on
    // the page too.
    for (QLineEdit* edit : {ui->Edit1, ui->Edit2, ui->Edit3, ui->Edit4, ui->Edit5, ui->Edit6, ui->Edit7, ui->Edit8})
        connectGuarded(edit, &QLineEdit::textChanged, this, &TForm3::UpdatePreview);
    for (QCheckBox* box : {ui->CheckBox1, ui->CheckBox2, ui->CheckBox3})
        connectGuarded(box, &QCheckBox::clicked, this, &TForm3::UpdatePreview);
    const std::array<std::pair<QRadioButton*, int>, 4> steps{
        {{ui->RadioButton1, 1}, {ui->RadioButton2, 10}, {ui->RadioButton3, 100}, {ui->RadioButton4, 1000}}};
    for (auto [button, step] : steps)
        connectGuarded(button, &QRadioButton::clicked, this,
                       [step = step](TForm3* form) { form->RadioButtonClick(step); });

    auto command = [this](QPushButton* button, void (TForm3::*handler)()) {
        connectGuarded(button, &QPushButton::clicked, this, handler);
    };
    command(ui->Button3, &TForm3::Button3Click);
    command(ui->Button4, &TForm3::Button4Click);
    command(ui->Button5, &TForm3::Button5Click);
    command(ui->Button6, &TForm3::Button6Click);
    command(ui->Button7, &TForm3::Button7Click);
    command(ui->Button8, &TForm3::Button8Click);
    command(ui->Button9, &TForm3::Button9Click);
    command(ui->Button10, &TForm3::Button10Click);
    command(ui->Button11, &TForm3::Button11Click);
    command(ui->Button12, &TForm3::Button12Click);
    command(ui->PagesButton, &TForm3::PagesButtonClick);
    // The PagesForm is created once and parented to this dialog, so Qt deletes it with the dialog.
    // It must exist before setKeptPages, which hands it the sources.
    pagesForm_ = new PagesForm(this);
    connect(ui->Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    acceptOnlyCp932(ui->Edit4);  // the title is kept in the settings file, in its code page
    // Mouse presses and releases on the preview label are sent to eventFilter.
    ui->Image1->installEventFilter(this);
    ui->Image1->setPixmap(QPixmap::fromImage(bitmap_));
}

TForm3::~TForm3() = default;

void TForm3::setKeptPages(std::function<std::vector<std::string>()> pages, std::function<void(int)> remove) {
    // A copy is kept here so FormShow and PagesButtonClick can enable Pages… by whether any page
    // is kept. The originals move into the PagesForm's source.
    keptPages_ = pages;
    pagesForm_->setSource({std::move(pages), std::move(remove)});
}

UpDown* TForm3::upDown(int n) const {
    const std::array<UpDown*, 7> all{ui->UpDown1, ui->UpDown2, ui->UpDown3, ui->UpDown4,
                                     ui->UpDown5, ui->UpDown6, ui->UpDown7};
    Q_ASSERT(n >= 1 && n <= 7);
    // n counts from 1, so n = 1 gives UpDown1 at index 0.
    return all[std::size_t(n - 1)];
}

int TForm3::upDownPosition(int n) const { return upDown(n)->position(); }
void TForm3::setUpDownPosition(int n, int position) { upDown(n)->setPosition(position); }

std::array<int, 7> TForm3::upDownPositions() const {
    std::array<int, 7> positions{};
    for (int n = 1; n <= 7; ++n) positions[std::size_t(n - 1)] = upDownPosition(n);
    return positions;
}

void TForm3::setUpDownPositions(const std::array<int, 7>& positions) {
    for (int n = 1; n <= 7; ++n) setUpDownPosition(n, positions[std::size_t(n - 1)]);
}

QString TForm3::titleText() const { return ui->Edit4->text(); }
void TForm3::setTitleText(const QString& title) { ui->Edit4->setText(title); }

// PageCount is read back from Label24's text, with 0 passed as numberOr's fallback.
int TForm3::pageCount() const { return int(qp::numberOr(text(ui->Label24), 0)); }
void TForm3::setPageCount(int pages) { ui->Label24->setText(QString::number(pages)); }
bool TForm3::pageContinue() const { return ui->CheckBox4->isChecked(); }

void TForm3::setPrinterFigures(int paperWidth, int paperHeight, int printerDpi) {
    setFittingText(ui->Label8, QString::number(paperWidth));
    setFittingText(ui->Label9, QString::number(paperHeight));
    setFittingText(ui->Label17, QString::number(printerDpi));
}

qp::LayoutTexts TForm3::layoutTexts() const {
    qp::LayoutTexts t;
    t.pictureLeft = text(ui->Edit1);
    t.pictureTop = text(ui->Edit2);
    t.sizePercent = text(ui->Edit3);
    t.titleLeft = text(ui->Edit5);
    t.titleTop = text(ui->Edit6);
    t.textLeft = text(ui->Edit7);
    t.textTop = text(ui->Edit8);
    t.paperWidth = text(ui->Label8);
    t.paperHeight = text(ui->Label9);
    t.printWidth = text(ui->Label10);
    t.printHeight = text(ui->Label11);
    t.printerDpi = text(ui->Label17);
    // Until setTextWindow is called, the line gap is "0" and fontSizes uses a text size of 12, so
    // the preview can still be drawn.
    t.lineGap = textWindow_ ? textWindow_->lineGapText().toStdString() : std::string("0");
    t.showBox = ui->CheckBox2->isChecked();
    t.showTitle = ui->CheckBox1->isChecked();
    t.showText = ui->CheckBox3->isChecked();
    return t;
}

PageTexts TForm3::pageTexts() const {
    PageTexts texts;
    texts.title = ui->Edit4->text();
    texts.titleFont = PrnFont;
    if (textWindow_) {
        texts.lines = textWindow_->textLines();
        texts.textFont = textWindow_->editFont();
    }
    return texts;
}

qp::FontSizes TForm3::fontSizes() const { return {PrnFont.size, textWindow_ ? textWindow_->editFont().size : 12}; }

void TForm3::UpdatePreview() {
    const qav::Picture& picture = document_.WorkingImage();
    const qp::DerivedFigures figures = deriveFigures(layoutTexts(), picture.width(), picture.height());
    setFittingText(ui->Label10, QString::number(figures.printWidth));
    setFittingText(ui->Label11, QString::number(figures.printHeight));
    setFittingText(ui->Label12, QString::number(figures.rightMargin));
    setFittingText(ui->Label13, QString::number(figures.bottomMargin));
    // The same layout prints at another size on a printer of another resolution: the paper and the
    // print size are also shown in millimetres.
    const std::int64_t dpi = qp::numberOr(text(ui->Label17), 0);
    auto showMillimetres = [dpi](QLabel* label, std::int64_t dots) {
        setFittingText(label, QString::fromStdString(qp::millimetreText(dots, dpi).value_or("")));
    };
    showMillimetres(ui->Label26, qp::numberOr(text(ui->Label8), 0));
    showMillimetres(ui->Label27, qp::numberOr(text(ui->Label9), 0));
    showMillimetres(ui->Label29, figures.printWidth);
    showMillimetres(ui->Label30, figures.printHeight);

    // layoutTexts is gathered again so that it carries the print width and height just written to
    // Label10 and Label11.
    const qp::Preview preview =
        previewLayout(layoutTexts(), picture.width(), picture.height(), fontSizes(), logicalDpiY());
    // The preview's long side is kept for Image1MouseUp, which passes it to qp::dragged with each
    // drag.
    longSide_ = preview.shape.longSide;
    ui->Image1->resize(preview.shape.width, preview.shape.height);
    {
        // The painter is scoped so that its painting ends before bitmap_ is turned into a pixmap.
        QPainter painter(&bitmap_);
        drawPage(painter, bitmap_.size(), preview.page, picture, pageTexts());
    }
    ui->Image1->setPixmap(QPixmap::fromImage(bitmap_));
    // A zero screenPpi or an absent label14 leaves those labels as they were.
    if (preview.screenPpi != 0) setFittingText(ui->Label19, QString::number(preview.screenPpi));
    if (preview.label14) ui->Label14->setText(QString::fromStdString(*preview.label14));
}

void TForm3::FormShow() {
    UpdatePreview();
    // This counts the page now being laid out: with 2 pages kept, Label24 shows 3.
    // PrintSession::print takes the count back down when the layout is cancelled.
    setPageCount(pageCount() + 1);
    // keptPages_ reads the job's pages anew on each call.
    ui->PagesButton->setEnabled(keptPages_ && !keptPages_().empty());
}

// While the window is up, PageCount is one more than the pages kept: it stays so as pages go.
void TForm3::PagesButtonClick() {
    pagesForm_->FormShow();
    platform().showModal(pagesForm_);
    // After removals, PageCount is set again from the pages left: removing one of 2 kept pages
    // makes it 2, that is 1 kept plus the page being laid out.
    const int kept = keptPages_ ? int(keptPages_().size()) : 0;
    setPageCount(kept + 1);
    ui->PagesButton->setEnabled(kept > 0);
}

int TForm3::pictureSide(bool width) const {
    const qav::Picture& picture = document_.WorkingImage();
    return width ? picture.width() : picture.height();
}

void TForm3::fit(bool width) {
    // The paper width or height comes from Label8 or Label9, with 1 passed as numberOr's fallback.
    const std::int64_t paper = qp::numberOr(text(width ? ui->Label8 : ui->Label9), 1);
    auto size = qp::fitSize(paper, pictureSide(width));
    if (!size) {
        platform().beep();  // no picture to fit
        return;
    }
    // Setting Edit3 redraws the preview through its textChanged connection.
    ui->Edit3->setText(fromNumberText(*size));
}

void TForm3::Button3Click() { fit(true); }
void TForm3::Button4Click() { fit(false); }

void TForm3::Button5Click() {
    PrintFont font = PrnFont;
    // The font changes only when the dialog is accepted, but the preview is redrawn either way.
    if (platform().fontDialog(this, font)) PrnFont = font;
    UpdatePreview();
}

void TForm3::Button8Click() {
    // setText redraws through textChanged only when the text really changes. The explicit call
    // also redraws when Edit1 already held that value.
    ui->Edit1->setText(QStringLiteral("0"));
    UpdatePreview();
}
void TForm3::Button9Click() {
    ui->Edit2->setText(QStringLiteral("0"));
    UpdatePreview();
}
void TForm3::Button6Click() {
    // qp::centred is given the paper width and the current print width, both as text.
    ui->Edit1->setText(fromNumberText(qp::centred(text(ui->Label8), text(ui->Label10))));
    UpdatePreview();
}
void TForm3::Button7Click() {
    ui->Edit2->setText(fromNumberText(qp::centred(text(ui->Label9), text(ui->Label11))));
    UpdatePreview();
}
void TForm3::Button10Click() {
    ui->Edit1->setText(fromNumberText(qp::farEdge(text(ui->Label8), text(ui->Label10))));
    UpdatePreview();
}
void TForm3::Button11Click() {
    ui->Edit2->setText(fromNumberText(qp::farEdge(text(ui->Label9), text(ui->Label11))));
    UpdatePreview();
}

void TForm3::Button12Click() {
    if (textWindow_) platform().showModal(textWindow_);
    UpdatePreview();
}

void TForm3::RadioButtonClick(int step) {
    for (int n = 1; n <= 7; ++n) upDown(n)->setIncrement(step);
}

void TForm3::Image1MouseDown(int x, int y) {
    // The press point is kept for Image1MouseUp and shown in Label14 as x,y.
    DragStart = QPoint(x, y);
    ui->Label14->setText(QStringLiteral("%1,%2").arg(x).arg(y));
}

void TForm3::Image1MouseUp(int x, int y) {
    // Each axis is moved by qp::dragged from its current value, its press and release coordinates,
    // and longSide_. Each setText redraws the preview.
    ui->Edit1->setText(fromNumberText(qp::dragged(text(ui->Edit1), DragStart.x(), x, longSide_)));
    ui->Edit2->setText(fromNumberText(qp::dragged(text(ui->Edit2), DragStart.y(), y, longSide_)));
    ui->Label14->setText(QStringLiteral("%1,%2").arg(x).arg(y));
}

bool TForm3::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->Image1 &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        // Qt 6 gives a floating-point position, so toPoint rounds it to whole preview pixels.
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        guarded(this, [&] {
            if (event->type() == QEvent::MouseButtonPress)
                Image1MouseDown(at.x(), at.y());
            else
                Image1MouseUp(at.x(), at.y());
        });
        // Presses and releases on the preview are consumed here; every other event, and every
        // other watched object, goes on to QDialog.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
