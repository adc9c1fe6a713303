/*
 * Shows the document's box corners x1, y1, x2, y2 in four edits, converted to picture coordinates
 * at the document's zoom, and keeps two four-text slots. FormShow fills the edits from the
 * document. Buttons 2 and 4 copy the current texts into slot 1 or 2, buttons 3 and 5 write a slot
 * back, and button 1 accepts. The slots live in the dialog object and start as empty texts.
 * cornerText lets the caller read each edit as typed.
 */
#include "shell/xy_form.h"

#include "image/operation.h"
#include "platform/platform.h"
#include "ui_xy.h"

TForm7::TForm7(const qav::Document& document, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TForm7>()), document_(document) {
    ui->setupUi(this);
    move(445, 512);  // where the window was designed to open, not centred
    connect(ui->Button1, &QPushButton::clicked, this, &QDialog::accept);
    connectGuarded(ui->Button2, &QPushButton::clicked, this, &TForm7::Button2Click);
    connectGuarded(ui->Button3, &QPushButton::clicked, this, &TForm7::Button3Click);
    connectGuarded(ui->Button4, &QPushButton::clicked, this, &TForm7::Button4Click);
    connectGuarded(ui->Button5, &QPushButton::clicked, this, &TForm7::Button5Click);
}

TForm7::~TForm7() = default;

void TForm7::FormShow() {
    const qav::Document& d = document_;
    // Each display corner goes through toPicture with the current zoom, so the edits show picture
    // pixels and not screen positions.
    auto corner = [&d](int display) { return QString::number(qav::toPicture(display, d.DispPercent())); };
    restore({corner(d.BoxX1()), corner(d.BoxY1()), corner(d.BoxX2()), corner(d.BoxY2())});
}

QString TForm7::cornerText(int index) const {
    // The index picks x1, y1, x2, y2 for 0 to 3; it must stay in that range.
    const QLineEdit* edits[] = {ui->Edit1, ui->Edit2, ui->Edit3, ui->Edit4};
    return edits[index]->text();
}

void TForm7::store(Slot& slot) const {
    // The texts are stored as typed, not parsed, so a restore puts back exactly what was in the
    // edits, even text that is not a number.
    slot = {ui->Edit1->text(), ui->Edit2->text(), ui->Edit3->text(), ui->Edit4->text()};
}

void TForm7::restore(const Slot& slot) {
    ui->Edit1->setText(slot[0]);
    ui->Edit2->setText(slot[1]);
    ui->Edit3->setText(slot[2]);
    ui->Edit4->setText(slot[3]);
}

void TForm7::Button2Click() { store(StoreSlot1); }
// Restoring a slot that was never stored empties all four edits.
void TForm7::Button3Click() { restore(StoreSlot1); }
void TForm7::Button4Click() { store(StoreSlot2); }
void TForm7::Button5Click() { restore(StoreSlot2); }
