/*
 * Runs the colour-change window, whose 32 one-line fields and 16 check boxes hold a table. table()
 * and setTable() turn these to and from ColorChangeTable in the field order of presetTextFields.
 * Each field keeps the bytes it was last given next to the text it then showed, so bytes that
 * CP932 cannot show survive a load and a save while the field is unedited. The panel opened by
 * More counts pixels per row and can preview the rule, rebuilt by a 10 ms single-shot timer that
 * edits restart. The most frequent colours are counted on a thread whose result is dropped once
 * colourCount_ has moved on.
 */
#include "colorchange/set_form.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QPixmap>
#include <QSignalBlocker>

#include "colorchange/preset_file.h"
#include "platform/platform.h"
#include "platform/text_codec.h"
#include "ui_set.h"

namespace {
const QString kPresetFilter = QStringLiteral("*.QPS|*.QPS|*.*|*.*");
constexpr int kFieldLength = 32767;  // the most a one-line field holds
constexpr QSize kClosedSize(381, 279), kOpenSize(776, 279);
const QRect kMoreButtonClosed(110, 263, 60, 15);  // under the hint: the table leaves no other room
const QRect kMoreButtonOpen(708, 248, 60, 25);    // at the right of the bottom row
constexpr std::size_t kListedColours = 64;
constexpr int kPanelDelayMs = 10;  // edits within this time are shown together
}  // namespace

TForm2::TForm2(const qav::Document& document, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TForm2>()), document_(document) {
    ui->setupUi(this);
    // Index i of edits_ is field i of presetTextFields, so this order must stay Edit1 to Edit32.
    edits_ = {ui->Edit1,  ui->Edit2,  ui->Edit3,  ui->Edit4,  ui->Edit5,  ui->Edit6,  ui->Edit7,  ui->Edit8,
              ui->Edit9,  ui->Edit10, ui->Edit11, ui->Edit12, ui->Edit13, ui->Edit14, ui->Edit15, ui->Edit16,
              ui->Edit17, ui->Edit18, ui->Edit19, ui->Edit20, ui->Edit21, ui->Edit22, ui->Edit23, ui->Edit24,
              ui->Edit25, ui->Edit26, ui->Edit27, ui->Edit28, ui->Edit29, ui->Edit30, ui->Edit31, ui->Edit32};
    // Taken before any field is marked red, so markSkippedRow always restores the normal colours.
    normalPalette_ = ui->Edit1->palette();
    for (std::size_t i = 0; i < edits_.size(); ++i) {
        QLineEdit* edit = edits_[i];
        acceptOnlyCp932(edit);  // the file's code page
        edit->setMaxLength(kFieldLength);
        // Records the designed text with its bytes, so bytesOf returns these bytes until the text
        // changes.
        given_[i] = {edit->text(), toCp932(edit->text())};
        if (edit == ui->Edit31) continue;  // the title is no colour
        // Indexes 0, 2, ..., 28 are the sources of rows 1-15; the odd indexes and index 31
        // (Edit32) are targets.
        bool isSource = i < 30 && i % 2 == 0;
        connect(edit, &QLineEdit::textChanged, this, [this, edit, isSource] { markSkippedRow(edit, isSource); });
        markSkippedRow(edit, isSource);
        connectGuarded(edit, &QLineEdit::textChanged, this, &TForm2::tableEdited);
    }
    // Every check box of the window, the Preview box among them, restarts the panel timer.
    for (QCheckBox* box : findChildren<QCheckBox*>())
        connectGuarded(box, &QCheckBox::toggled, this, &TForm2::tableEdited);  // the rows' and Preview
    connectGuarded(ui->ToleranceSpin, &QSpinBox::valueChanged, this, &TForm2::tableEdited);
    connectGuarded(ui->MoreButton, &QPushButton::clicked, this, &TForm2::MoreButtonClick);
    connectGuarded(ui->ColoursList, &QListWidget::itemDoubleClicked, this, &TForm2::pickColour);
    ui->ColoursList->installEventFilter(this);
    panelTimer_.setSingleShot(true);
    panelTimer_.setInterval(kPanelDelayMs);
    connectGuarded(&panelTimer_, &QTimer::timeout, this, &TForm2::updatePanel);
    // The window is not yet visible here, so closing the panel counts nothing.
    setMoreOpen(false);
    connect(ui->Button1, &QPushButton::clicked, this, &QDialog::accept);
    connectGuarded(ui->Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
    connectGuarded(ui->Button3, &QPushButton::clicked, this, &TForm2::Button3Click);
    FormShow();  // the list is also needed by table() before the window is ever shown
}

// The counting thread uses this window and the document's picture, so it is joined before the
// members go.
TForm2::~TForm2() { stopCountingColours(); }

void TForm2::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
    ui->Button1->setFocus();  // "&OK" is first in the tab order: typing at once changes nothing
    // The picture may have changed while the window was hidden, so the colours are counted again
    // and the panel is refreshed through the timer.
    if (moreOpen_) {
        countColours();
        panelTimer_.start();
    }
}

void TForm2::hideEvent(QHideEvent* event) {
    // endPreview also stops the counting thread and the timer, so a hidden window shows no preview
    // and does no work.
    endPreview();
    QDialog::hideEvent(event);
}

// Enter on a colour of the list takes it, and does not press "&OK".
bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->ColoursList && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            guarded(this, [this] { pickColour(ui->ColoursList->currentItem()); });
            // Consuming the key keeps the dialog from taking Enter as a press of its default
            // button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TForm2::MoreButtonClick() { setMoreOpen(!moreOpen_); }

void TForm2::setMoreOpen(bool open) {
    moreOpen_ = open;
    QList<QWidget*> panel = {ui->PreviewCheck, ui->ToleranceLabel, ui->ToleranceSpin, ui->ColoursList};
    for (int k = 1; k <= 16; ++k) panel << findChild<QLabel*>(QStringLiteral("Count%1").arg(k));
    for (QWidget* w : panel) w->setVisible(open);
    ui->MoreButton->setText(open ? QStringLiteral("<< Less") : QStringLiteral("More >>"));
    ui->MoreButton->setGeometry(open ? kMoreButtonOpen : kMoreButtonClosed);
    setFixedSize(open ? kOpenSize : kClosedSize);
    // Closing drops the preview and the list; opening a visible window refills both at once,
    // without the timer's delay.
    if (!open) {
        endPreview();
        ui->ColoursList->clear();
    } else if (isVisible()) {
        countColours();
        updatePanel();
    }
}

int TForm2::tolerance() const { return ui->ToleranceSpin->value(); }
void TForm2::setTolerance(int tolerance) { ui->ToleranceSpin->setValue(tolerance); }

void TForm2::tableEdited() {
    // Starting a running single-shot timer restarts its interval, so a burst of edits less than 10
    // ms apart gives one update.
    if (moreOpen_ && isVisible()) panelTimer_.start();
}

// The counts per row and, while Preview is ticked, the rule the view shows, for the table as it
// stands now.
void TForm2::updatePanel() {
    if (!moreOpen_ || !isVisible()) return setPreviewRule(nullptr);
    const qav::Picture& picture = document_.WorkingImage();
    const qav::OperationRegion region = qav::currentRegion(document_);
    const qav::ColorChangeTable t = table();
    auto rule = std::make_shared<qav::ColorChangeRule>(t, tolerance());
    // One rule gives both the counts and the preview, so the two always agree.
    const qav::RowCounts counts = qav::countRows(picture, region, *rule);
    for (int k = 1; k <= 16; ++k) {
        const qav::ColorChangeRowText& row = t.rows[std::size_t(k - 1)];
        // A disabled row shows nothing, a row with a text the rule cannot read shows "?", any
        // other row its pixel count; row 16 has no source to check.
        const bool unreadable = (k < 16 && !qav::skippedRowReason(row.source, true).empty()) ||
                                !qav::skippedRowReason(row.target, false).empty();
        findChild<QLabel*>(QStringLiteral("Count%1").arg(k))
            ->setText(!row.enabled ? QString()
                      : unreadable ? QStringLiteral("?")
                                   : QString::number(counts[std::size_t(k)]));
    }
    if (!ui->PreviewCheck->isChecked()) return setPreviewRule(nullptr);
    // So the preview shows the colours that a change of this picture writes and reads back.
    rule->storeTargetsAs(picture);
    previewRegion_ = region;
    setPreviewRule(std::move(rule));
}

void TForm2::setPreviewRule(std::shared_ptr<const qav::ColorChangeRule> rule) {
    // Clearing an empty preview emits nothing; any new rule emits previewChanged, even for an
    // unchanged table.
    if (!rule && !previewRule_) return;
    previewRule_ = std::move(rule);
    emit previewChanged();
}

void TForm2::endPreview() {
    stopCountingColours();
    panelTimer_.stop();
    {
        // Blocked so that unticking does not reach tableEdited and restart the timer just stopped.
        const QSignalBlocker blocker(ui->PreviewCheck);
        ui->PreviewCheck->setChecked(false);
    }
    setPreviewRule(nullptr);
}

// The colours are counted on a thread of their own, so the window answers meanwhile.
void TForm2::countColours() {
    // Joins any earlier thread first, so at most one counter runs; assigning to a std::thread that
    // is still joinable would terminate the program.
    stopCountingColours();
    ui->ColoursList->clear();
    auto* counting = new QListWidgetItem(QStringLiteral("Counting…"), ui->ColoursList);
    // The placeholder cannot be selected; its UserRole data is empty too, so pickColour ignores
    // it.
    counting->setFlags(Qt::NoItemFlags);
    // The thread reads the picture through this pointer, which stopCountingColours makes it give
    // up before the window goes.
    const qav::Picture* picture = &document_.WorkingImage();
    const qav::OperationRegion region = qav::currentRegion(document_);
    // Each count takes a new number; its result is shown only if no later count or stop has raised
    // colourCount_ since.
    const unsigned number = ++colourCount_;
    stopColourCounter_ = false;
    colourCounter_ = std::thread([this, picture, region, number] {
        std::vector<qav::ColourCount> colours;
        QString failure;
        try {
            colours = qav::mostFrequentColours(*picture, region, kListedColours, stopColourCounter_);
        } catch (const std::exception& e) {
            // The error text is added as the last item, after whatever colours showColours lists.
            failure = QString::fromUtf8(e.what());
        }
        // The result is handed to the window's thread as a queued call, since Qt widgets may be
        // touched only there.
        QMetaObject::invokeMethod(
            this,
            [this, colours = std::move(colours), failure, number] {
                if (number != colourCount_) return;  // a later counting or a stop took its place
                showColours(colours);
                if (!failure.isEmpty()) ui->ColoursList->addItem(failure);
            },
            Qt::QueuedConnection);
    });
}

void TForm2::stopCountingColours() {
    if (!colourCounter_.joinable()) return;
    // Raised before joining, so a result this thread already queued is dropped when it arrives.
    ++colourCount_;
    stopColourCounter_ = true;
    colourCounter_.join();
}

void TForm2::showColours(const std::vector<qav::ColourCount>& colours) {
    ui->ColoursList->clear();
    for (const qav::ColourCount& c : colours) {
        const QString text = QString::fromStdString(qav::colourText(c.colour));
        QPixmap swatch(20, 12);
        swatch.fill(QColor(qav::redOf(c.colour), qav::greenOf(c.colour), qav::blueOf(c.colour)));
        auto* item =
            new QListWidgetItem(QIcon(swatch), text + QStringLiteral("  ") + QString::number(c.count), ui->ColoursList);
        // Only the colour text is kept for pickColour; the shown text also holds the count.
        item->setData(Qt::UserRole, text);
    }
}

// The colour goes into the source of the first unticked row of 1 to 15, which is ticked, and the
// person types its new colour at once.
void TForm2::pickColour(QListWidgetItem* item) {
    const QString text = item ? item->data(Qt::UserRole).toString() : QString();
    if (text.isEmpty()) return;
    for (int row = 1; row <= 15; ++row) {
        // A ticked row counts as in use: with rows 1 and 2 ticked, the colour goes to row 3; with
        // all 15 ticked, a beep refuses it.
        if (CheckBoxes[std::size_t(row - 1)]->isChecked()) continue;
        sourceEdit(row)->setText(text);
        CheckBoxes[std::size_t(row - 1)]->setChecked(true);
        targetEdit(row)->setFocus();
        targetEdit(row)->selectAll();
        return;
    }
    platform().beep();
}

void TForm2::FormShow() {
    // Called from the constructor and on every show; each call builds the same list of the same
    // boxes.
    CheckBoxes = {ui->CheckBox1,  ui->CheckBox2,  ui->CheckBox3,  ui->CheckBox4,  ui->CheckBox5,  ui->CheckBox6,
                  ui->CheckBox7,  ui->CheckBox8,  ui->CheckBox9,  ui->CheckBox10, ui->CheckBox11, ui->CheckBox12,
                  ui->CheckBox13, ui->CheckBox14, ui->CheckBox15, ui->CheckBox16};
}

// Row k (1..15) uses Edit(2k-1) and Edit(2k); row 16 has only Edit32 (Edit31 is the title).
QLineEdit* TForm2::sourceEdit(int row) const { return row < 16 ? edits_[std::size_t(2 * row - 2)] : nullptr; }
QLineEdit* TForm2::targetEdit(int row) const { return row < 16 ? edits_[std::size_t(2 * row - 1)] : ui->Edit32; }

std::string TForm2::bytesOf(std::size_t field) const {
    const QString text = edits_[field]->text();
    // A field whose text still equals the text it was given returns the bytes it was given, even
    // if encoding that text would differ; after any edit the current text is encoded.
    return text == given_[field].shown ? given_[field].bytes : toCp932(text);
}

void TForm2::setBytesOf(std::size_t field, const std::string& bytes) {
    edits_[field]->setText(fromCp932(bytes));
    // Stores the text as the field holds it after setText, since that is what bytesOf compares
    // against.
    given_[field] = {edits_[field]->text(), bytes};
}

QList<int> TForm2::inexactLines() const {
    QList<int> lines;
    for (std::size_t i = 0; i < edits_.size(); ++i)
        if (toCp932(given_[i].shown) != given_[i].bytes) lines << int(i) + 1;
    return lines;
}

void TForm2::markSkippedRow(QLineEdit* edit, bool isSource) {
    // Encodes the visible text directly rather than through given_, so the red mark follows what
    // is shown.
    std::string reason = qav::skippedRowReason(toCp932(edit->text()), isSource);
    QPalette palette = normalPalette_;
    if (!reason.empty()) palette.setColor(QPalette::Text, Qt::red);
    edit->setPalette(palette);
    edit->setToolTip(QString::fromStdString(reason));
}

qav::ColorChangeTable TForm2::table() const {
    qav::ColorChangeTable t;
    auto fields = qav::presetTextFields(t);
    for (std::size_t i = 0; i < fields.size(); ++i) *fields[i] = bytesOf(i);
    for (std::size_t row = 0; row < t.rows.size(); ++row) t.rows[row].enabled = CheckBoxes[row]->isChecked();
    return t;
}

void TForm2::setTable(const qav::ColorChangeTable& t) {
    auto fields = qav::presetTextFields(t);
    for (std::size_t i = 0; i < fields.size(); ++i) setBytesOf(i, *fields[i]);
    // Each change fires textChanged or toggled, so loading a table also marks skipped rows and
    // restarts the panel timer.
    for (std::size_t row = 0; row < t.rows.size(); ++row) CheckBoxes[row]->setChecked(t.rows[row].enabled);
}

void TForm2::Button2Click() {
    Platform::SaveRequest request{QString(), QString(), kPresetFilter, QStringLiteral("QPS")};
    auto chosen = askSavePath(this, request, QStringLiteral("上書しますか？"), QStringLiteral("確認"), QMessageBox::Ok);
    if (!chosen) return;
    try {
        qav::savePresetFile(toNativePath(*chosen), table());
    } catch (const qav::PresetSaveError&) {
        platform().messageBox(this, QStringLiteral("ファイルが開けません"), QApplication::applicationName(),
                              QMessageBox::Ok, QMessageBox::Warning);
    }
}

void TForm2::Button3Click() {
    auto chosen = platform().openFileDialog(this, kPresetFilter, QStringLiteral("QPS"));
    if (!chosen) return;
    auto refuse = [&](const QString& reason) {
        platform().messageBox(this,
                              QStringLiteral("ファイルオープンエラー[%1]").arg(*chosen) + QLatin1Char('\n') + reason,
                              QApplication::applicationName(), QMessageBox::Ok, QMessageBox::Warning);
    };
    qav::ColorChangeTable loaded;
    try {
        // The window's current table is the base, so fields past the end of a short file keep what
        // the window holds, bytes included.
        loaded = qav::loadPresetFile(toNativePath(*chosen), table());
    } catch (const qav::PresetLoadError& e) {
        refuse(QString::fromStdString(e.what()));
        return;
    }
    // A field cannot hold a longer text; cutting it would change the table without a word.
    auto fields = qav::presetTextFields(loaded);
    // Checked before setTable, so a refused file leaves the window as it was.
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fromCp932(*fields[i]).size() > kFieldLength) {
            refuse(QStringLiteral("Line %1 is longer than the %2 characters a field can hold.")
                       .arg(i + 1)
                       .arg(kFieldLength));
            return;
        }
    setTable(loaded);
    // inexactLines compares each field's shown text with its bytes, so it must run after setTable
    // has recorded both.
    QList<int> inexact = inexactLines();
    if (inexact.isEmpty()) return;
    QStringList numbers;
    for (int line : inexact) numbers << QString::number(line);
    platform().messageBox(
        this,
        QStringLiteral("Line %1 of %2 holds bytes that cannot be shown exactly (control characters, or "
                       "bytes that are no text in the Japanese code page CP932). They are kept as "
                       "they were read, and saved unchanged unless you edit the field.")
            .arg(numbers.join(QStringLiteral(", ")), *chosen),
        QApplication::applicationName(), QMessageBox::Ok, QMessageBox::Information);
}
