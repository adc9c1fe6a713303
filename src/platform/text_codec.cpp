#include "platform/text_codec.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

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
    for (qsizetype i = input.size(); i-- > 0;) {
        QChar::Category category = input[i].category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph) {
            input.remove(i, 1);
            if (position > i) --position;
        }
    }
    QStringEncoder encoder("CP932");
    (void)QByteArray(encoder.encode(input));
    return encoder.hasError() ? Invalid : Acceptable;
}
