#include "colorchange/set_form.h"

#include <QApplication>
#include <QFileInfo>

#include "colorchange/preset_file.h"
#include "platform/platform.h"
#include "platform/text_codec.h"

namespace {
const QString kPresetFilter = QStringLiteral("*.QPS|*.QPS|*.*|*.*");
}

TForm2::TForm2(QWidget* parent) : QDialog(parent) {
    ui.setupUi(this);
    edits_ = {ui.Edit1,  ui.Edit2,  ui.Edit3,  ui.Edit4,  ui.Edit5,  ui.Edit6,  ui.Edit7,  ui.Edit8,
              ui.Edit9,  ui.Edit10, ui.Edit11, ui.Edit12, ui.Edit13, ui.Edit14, ui.Edit15, ui.Edit16,
              ui.Edit17, ui.Edit18, ui.Edit19, ui.Edit20, ui.Edit21, ui.Edit22, ui.Edit23, ui.Edit24,
              ui.Edit25, ui.Edit26, ui.Edit27, ui.Edit28, ui.Edit29, ui.Edit30, ui.Edit31, ui.Edit32};
    auto* validator = new Cp932Validator(this);
    for (QLineEdit* edit : edits_) {
        edit->setValidator(validator);
        edit->setMaxLength(32767);
    }
    connect(ui.Button1, &QPushButton::clicked, this, &QDialog::accept);
    connectGuarded(ui.Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
    connectGuarded(ui.Button3, &QPushButton::clicked, this, &TForm2::Button3Click);
    FormShow();  // the list is also needed by table() before the window is ever shown
}

void TForm2::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TForm2::FormShow() {
    CheckBoxes = {ui.CheckBox1,  ui.CheckBox2,  ui.CheckBox3,  ui.CheckBox4,  ui.CheckBox5,  ui.CheckBox6,
                  ui.CheckBox7,  ui.CheckBox8,  ui.CheckBox9,  ui.CheckBox10, ui.CheckBox11, ui.CheckBox12,
                  ui.CheckBox13, ui.CheckBox14, ui.CheckBox15, ui.CheckBox16};
}

// Row k (1..15) uses Edit(2k-1) and Edit(2k); row 16 has only Edit32 (Edit31 is the title).
QLineEdit* TForm2::sourceEdit(int row) const { return row < 16 ? edits_[std::size_t(2 * row - 2)] : nullptr; }
QLineEdit* TForm2::targetEdit(int row) const { return row < 16 ? edits_[std::size_t(2 * row - 1)] : ui.Edit32; }

qav::ColorChangeTable TForm2::table() const {
    qav::ColorChangeTable t;
    t.title = toCp932(ui.Edit31->text());
    for (int row = 1; row <= 16; ++row) {
        qav::ColorChangeRowText& r = t.rows[std::size_t(row - 1)];
        if (QLineEdit* source = sourceEdit(row)) r.source = toCp932(source->text());
        r.target = toCp932(targetEdit(row)->text());
        r.enabled = CheckBoxes[std::size_t(row - 1)]->isChecked();
    }
    return t;
}

void TForm2::setTable(const qav::ColorChangeTable& t) {
    ui.Edit31->setText(fromCp932(t.title));
    for (int row = 1; row <= 16; ++row) {
        const qav::ColorChangeRowText& r = t.rows[std::size_t(row - 1)];
        if (QLineEdit* source = sourceEdit(row)) source->setText(fromCp932(r.source));
        targetEdit(row)->setText(fromCp932(r.target));
        CheckBoxes[std::size_t(row - 1)]->setChecked(r.enabled);
    }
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
    auto chosen = platform().openFileDialog(this, kPresetFilter);
    if (!chosen) return;
    try {
        setTable(qav::loadPresetFile(toNativePath(*chosen), table()));
    } catch (const qav::PresetLoadError&) {
        platform().messageBox(this, QStringLiteral("ファイルオープンエラー[%1]").arg(*chosen),
                              QApplication::applicationName(), QMessageBox::Ok, QMessageBox::Warning);
    }
}
