#pragma once
// Start-up: the application object, the eight windows, the message loop.
#include <QString>
#include <QStringList>
#include <memory>

#include "shell/child_forms.h"
#include "shell/main_form.h"

// The eight windows, created once in this order and kept for the whole run.
struct Windows {
    std::unique_ptr<TForm1> Form1;
    std::unique_ptr<TForm2> Form2;
    std::unique_ptr<TForm3> Form3;
    std::unique_ptr<TForm4> Form4;
    std::unique_ptr<TForm5> Form5;
    std::unique_ptr<TForm6> Form6;
    std::unique_ptr<TForm7> Form7;
    std::unique_ptr<TForm8> Form8;
    ~Windows();
};

extern const QString kApplicationTitle;  // "Qav　print", with an ideographic space

// Title, icon and fonts; call once after the application object exists.
void prepareApplication();
std::unique_ptr<Windows> createWindows();
// Files named on the command line (a file manager's "Open with") are opened one after another as the
// Open command opens a file, with its messages for a file that cannot be read.
void openCommandLineFiles(TForm1& form, const QStringList& arguments);
// SIGTERM and SIGHUP end the run as endWithoutQuestions says; the session's request to save data
// reaches commitSession.
void endOnSignalsAndLogout(TForm1& form);
int runQavPrint(int argc, char** argv);

// The help file: beside the program when it is there (a build folder), else in the installed data
// folder; when neither has it, the place beside the program, which the help viewer reports missing.
QString helpFileFor(const QString& programFolder);
