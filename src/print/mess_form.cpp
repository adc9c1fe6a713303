#include "print/mess_form.h"

#include "widgets/widgets.h"

TForm5::TForm5(QWidget* parent) : QDialog(parent) {
    ui.setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    centreOnScreen(this);
}
