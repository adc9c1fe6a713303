#include "platform/platform.h"

#include <new>

#include "platform/qt_platform.h"

namespace {
std::unique_ptr<Platform>& current() {
    static std::unique_ptr<Platform> instance = std::make_unique<QtPlatform>();
    return instance;
}
}  // namespace

Platform& platform() { return *current(); }

std::unique_ptr<Platform> setPlatform(std::unique_ptr<Platform> replacement) {
    std::swap(current(), replacement);
    return replacement;
}

void showCommandError(QWidget* parent, const std::exception* error) {
    QString message;
    if (dynamic_cast<const std::bad_alloc*>(error))
        message = QStringLiteral("Out of memory: the command could not be completed.");
    else if (error)
        message = QString::fromUtf8(error->what());
    else
        message = QStringLiteral("An unexpected error stopped the command.");
    platform().showError(parent, message);
}
