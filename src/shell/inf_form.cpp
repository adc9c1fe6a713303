#include "shell/inf_form.h"

#include "shell/viewer_rules.h"
#include "ui_inf.h"

namespace {
// The designed sizes and places, and the height of one more line.
constexpr int kWidth = 174, kHeight = 134, kBevelHeight = 89, kButtonTop = 104, kLineHeight = 16;
}  // namespace

TForm4::TForm4(const qav::Document& document, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TForm4>()), document_(document) {
    ui->setupUi(this);
    connect(ui->Button1, &QPushButton::clicked, this, &QDialog::accept);
}

TForm4::~TForm4() = default;

void TForm4::FormShow() {
    const qav::InformationFigures figures = qav::informationFor(document_.WorkingImage());
    ui->Label2->setText(QString::number(figures.width));
    ui->Label4->setText(QString::number(figures.height));
    ui->Label6->setText(QString::fromLatin1(figures.formatName));
    ui->Label8->setText(QString::number(figures.pixels));
    ui->Label10->setText(QString::number(figures.kilobytes));
    // The resolution's line is there only for a picture whose file gave one; the window grows by it.
    const bool dpi = !figures.dpi.empty();
    ui->Label12->setVisible(dpi);
    ui->Label13->setVisible(dpi);
    ui->Label13->setText(QString::fromStdString(figures.dpi));
    const int extra = dpi ? kLineHeight : 0;
    ui->Bevel1->resize(ui->Bevel1->width(), kBevelHeight + extra);
    ui->Button1->move(ui->Button1->x(), kButtonTop + extra);
    setFixedSize(kWidth, kHeight + extra);
}
