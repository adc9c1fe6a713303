#pragma once
// Where the core's byte strings meet Qt's strings.
#include <QPlainTextEdit>
#include <QString>
#include <QValidator>
#include <string>

class QLineEdit;

// File paths as the file system spells them.
std::string toNativePath(const QString& path);
QString fromNativePath(const std::string& path);

// Texts the program keeps in files as CP932 bytes (colour-change table, preset and settings files).
std::string toCp932(const QString& text);
QString fromCp932(const std::string& bytes);

// Whether CP932 holds every character of text exactly.
bool cp932Holds(const QString& text);

// Accepts only text that CP932 can hold, so nothing typed is lost when it is stored. Line breaks and
// other control characters (from a paste, say) are taken out: a one-line field never holds them.
class Cp932Validator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& position) const override;
};

// Makes a one-line field refuse, with a beep, a character that CP932 cannot hold.
void acceptOnlyCp932(QLineEdit* field);

// A text box that refuses, with a beep, typed, pasted or dropped text that CP932 cannot hold.
class Cp932TextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
};
