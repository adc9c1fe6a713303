/*
 * Converts between Qt strings and the core's byte strings: file paths through QFile's native
 * encoding, and stored texts through Qt's CP932 encoder and decoder. cp932Holds is the one test of
 * whether text survives CP932. The validator, acceptOnlyCp932 and the three Cp932TextEdit
 * overrides all rely on it, and each beeps through platform() when text is refused.
 */
#include "platform/text_codec.h"

#include <QFile>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QStringDecoder>
#include <QStringEncoder>

#include "platform/platform.h"

std::string toNativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString fromNativePath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

std::string toCp932(const QString& text) {
    QStringEncoder encoder("CP932");
    return QByteArray(encoder.encode(text)).toStdString();
}

QString fromCp932(const std::string& bytes) {
    QStringDecoder decoder("CP932");
    return decoder.decode(QByteArray::fromStdString(bytes));
}

QValidator::State Cp932Validator::validate(QString& input, int& position) const {
    // Walks backwards so that a removal never shifts characters still to be checked. The cursor
    // moves back once for each character taken out before it, e.g. "ab\ncd" at position 5 becomes
    // "abcd" at position 4.
    for (qsizetype i = input.size(); i-- > 0;) {
        QChar::Category category = input[i].category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph) {
            input.remove(i, 1);
            if (position > i) --position;
        }
    }
    // Invalid rather than Intermediate, so QLineEdit refuses the edit outright and emits
    // inputRejected, which acceptOnlyCp932 turns into a beep.
    return cp932Holds(input) ? Acceptable : Invalid;
}

bool cp932Holds(const QString& text) {
    // The encoded bytes are thrown away; the answer is only the encoder's error flag, which any
    // character CP932 lacks sets.
    QStringEncoder encoder("CP932");
    (void)QByteArray(encoder.encode(text));
    return !encoder.hasError();
}

void acceptOnlyCp932(QLineEdit* field) {
    field->setValidator(new Cp932Validator(field));
    QObject::connect(field, &QLineEdit::inputRejected, field, [] { platform().beep(); });
}

void Cp932TextEdit::keyPressEvent(QKeyEvent* event) {
    if (!cp932Holds(event->text())) {
        platform().beep();
        // Accepting the event keeps it from going on to the parent widget, so the refused key does
        // nothing anywhere.
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void Cp932TextEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (!cp932Holds(event->commitString())) {
        platform().beep();
        // What is still being composed stays; only the refused text is not put in.
        QInputMethodEvent kept(event->preeditString(), event->attributes());
        QPlainTextEdit::inputMethodEvent(&kept);
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void Cp932TextEdit::insertFromMimeData(const QMimeData* source) {
    // Pasted or dropped text goes in whole or not at all, as in a one-line field.
    if (source->hasText() && !cp932Holds(source->text())) {
        platform().beep();
        return;
    }
    QPlainTextEdit::insertFromMimeData(source);
}
