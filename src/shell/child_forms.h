#pragma once
// The windows besides the main one. Each lives for the whole run and keeps its controls' values.
#include <QDialog>

#include "ui_inf.h"
#include "adjust/hist_form.h"
#include "colorchange/set_form.h"
#include "shell/xy_form.h"
#include "print/edit_form.h"
#include "print/mess_form.h"
#include "print/print_form.h"

// A window built from its description; Ui is the uic-generated class.
template <typename Ui>
class DescribedDialog : public QDialog {
public:
    explicit DescribedDialog(QWidget* parent = nullptr) : QDialog(parent) { ui.setupUi(this); }
    Ui ui;
};

class TForm4 : public DescribedDialog<Ui::TForm4> {  // information
    Q_OBJECT
public:
    explicit TForm4(QWidget* parent = nullptr) : DescribedDialog(parent) {
        // "OK" (also Return, as the default button) closes the window.
        connect(ui.Button1, &QPushButton::clicked, this, &QDialog::accept);
    }
};
