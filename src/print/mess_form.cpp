/*
 * Sets up the notice form, without the help button and centred on the screen.
 */
#include "print/mess_form.h"

#include "ui_mess.h"
#include "widgets/widgets.h"

TForm5::TForm5(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TForm5>()) {
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    centreOnScreen(this);
}

TForm5::~TForm5() = default;
