#include "colorchange/set_form.h"

#include <QApplication>
#include <QFileInfo>

#include "colorchange/preset_file.h"
#include "platform/platform.h"
#include "platform/text_codec.h"

namespace {
const QString kPresetFilter = QStringLiteral("*.QPS|*.QPS|*.*|*.*");
constexpr int kFieldLength = 32767;  // the most a one-line field holds
}  // namespace

TForm2::TForm2(QWidget* parent) : QDialog(parent) {
    ui.setupUi(this);
    edits_ = {ui.Edit1,  ui.Edit2,  ui.Edit3,  ui.Edit4,  ui.Edit5,  ui.Edit6,  ui.Edit7,  ui.Edit8,
              ui.Edit9,  ui.Edit10, ui.Edit11, ui.Edit12, ui.Edit13, ui.Edit14, ui.Edit15, ui.Edit16,
              ui.Edit17, ui.Edit18, ui.Edit19, ui.Edit20, ui.Edit21, ui.Edit22, ui.Edit23, ui.Edit24,
              ui.Edit25, ui.Edit26, ui.Edit27, ui.Edit28, ui.Edit29, ui.Edit30, ui.Edit31, ui.Edit32};
    normalPalette_ = ui.Edit1->palette();
    for (std::size_t i = 0; i < edits_.size(); ++i) {
        QLineEdit* edit = edits_[i];
        acceptOnlyCp932(edit);  // the file's code page
        edit->setMaxLength(kFieldLength);
        given_[i] = {edit->text(), toCp932(edit->text())};
        if (edit == ui.Edit31) continue;  // the title is no colour
        bool isSource = i < 30 && i % 2 == 0;
        connect(edit, &QLineEdit::textChanged, this, [this, edit, isSource] { markSkippedRow(edit, isSource); });
        markSkippedRow(edit, isSource);
    }
    connect(ui.Button1, &QPushButton::clicked, this, &QDialog::accept);
    connectGuarded(ui.Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
    connectGuarded(ui.Button3, &QPushButton::clicked, this, &TForm2::Button3Click);
    FormShow();  // the list is also needed by table() before the window is ever shown
}

void TForm2::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
    ui.Button1->setFocus();  // "&OK" is first in the tab order: typing at once changes nothing
}

void TForm2::FormShow() {
    CheckBoxes = {ui.CheckBox1,  ui.CheckBox2,  ui.CheckBox3,  ui.CheckBox4,  ui.CheckBox5,  ui.CheckBox6,
                  ui.CheckBox7,  ui.CheckBox8,  ui.CheckBox9,  ui.CheckBox10, ui.CheckBox11, ui.CheckBox12,
                  ui.CheckBox13, ui.CheckBox14, ui.CheckBox15, ui.CheckBox16};
}

// Row k (1..15) uses Edit(2k-1) and Edit(2k); row 16 has only Edit32 (Edit31 is the title).
QLineEdit* TForm2::sourceEdit(int row) const { return row < 16 ? edits_[std::size_t(2 * row - 2)] : nullptr; }
QLineEdit* TForm2::targetEdit(int row) const { return row < 16 ? edits_[std::size_t(2 * row - 1)] : ui.Edit32; }

std::string TForm2::bytesOf(std::size_t field) const {
    const QString text = edits_[field]->text();
    return text == given_[field].shown ? given_[field].bytes : toCp932(text);
}

void TForm2::setBytesOf(std::size_t field, const std::string& bytes) {
    edits_[field]->setText(fromCp932(bytes));
    given_[field] = {edits_[field]->text(), bytes};
}

QList<int> TForm2::inexactLines() const {
    QList<int> lines;
    for (std::size_t i = 0; i < edits_.size(); ++i)
        if (toCp932(given_[i].shown) != given_[i].bytes) lines << int(i) + 1;
    return lines;
}

void TForm2::markSkippedRow(QLineEdit* edit, bool isSource) {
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
        loaded = qav::loadPresetFile(toNativePath(*chosen), table());
    } catch (const qav::PresetLoadError& e) {
        refuse(QString::fromStdString(e.what()));
        return;
    }
    // A field cannot hold a longer text; cutting it would change the table without a word.
    auto fields = qav::presetTextFields(loaded);
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fromCp932(*fields[i]).size() > kFieldLength) {
            refuse(QStringLiteral("Line %1 is longer than the %2 characters a field can hold.")
                       .arg(i + 1)
                       .arg(kFieldLength));
            return;
        }
    setTable(loaded);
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
