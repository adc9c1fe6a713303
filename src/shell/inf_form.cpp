#include "shell/inf_form.h"

TForm4::TForm4(QWidget* parent) : QDialog(parent) {
    ui.setupUi(this);
    connect(ui.Button1, &QPushButton::clicked, this, &QDialog::accept);
}

void TForm4::setFigures(const qav::InformationFigures& figures) {
    ui.Label2->setText(QString::number(figures.width));
    ui.Label4->setText(QString::number(figures.height));
    ui.Label6->setText(QString::fromLatin1(figures.formatName));
    ui.Label8->setText(QString::number(figures.pixels));
    ui.Label10->setText(QString::number(figures.kilobytes));
}
