#include "platform/text_codec.h"

#include <QFile>

std::string toNativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString fromNativePath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

QString fromCoreMessage(const std::string& message) { return QString::fromUtf8(message); }
