#pragma once
// The windows besides the main one. Each lives for the whole run and keeps its controls' values.
#include <QDialog>

#include "colorchange/set_form.h"
#include "shell/inf_form.h"
#include "shell/xy_form.h"
#include "ui_edit.h"
#include "ui_hist.h"
#include "ui_mess.h"
#include "ui_print.h"

// A window built from its description; Ui is the uic-generated class.
template <typename Ui>
class DescribedDialog : public QDialog {
public:
    explicit DescribedDialog(QWidget* parent = nullptr) : QDialog(parent) { ui.setupUi(this); }
    Ui ui;
};

class TForm3 : public DescribedDialog<Ui::TForm3> {  // print layout
    Q_OBJECT
public:
    using DescribedDialog::DescribedDialog;
};
class TForm5 : public DescribedDialog<Ui::TForm5> {  // print notice
    Q_OBJECT
public:
    using DescribedDialog::DescribedDialog;
};
class TForm6 : public DescribedDialog<Ui::TForm6> {  // text edit
    Q_OBJECT
public:
    using DescribedDialog::DescribedDialog;
};
class TForm8 : public DescribedDialog<Ui::TForm8> {  // level
    Q_OBJECT
public:
    using DescribedDialog::DescribedDialog;
};
