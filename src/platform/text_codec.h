#pragma once
// Where the core's byte strings meet Qt's strings.
#include <QString>
#include <string>

// File paths as the file system spells them.
std::string toNativePath(const QString& path);
QString fromNativePath(const std::string& path);

// Messages of the core (UTF-8).
QString fromCoreMessage(const std::string& message);
