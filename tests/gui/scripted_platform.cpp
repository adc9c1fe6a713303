/*
 * Records each dialog and message box request and answers it from the front of the matching queue.
 * The scope object swaps a scripted platform and printer in for the installed ones and restores
 * the previous ones when it is destroyed.
 */
#include "scripted_platform.h"

namespace {
// An empty queue gives an empty optional, which the dialogs return as "cancel".
std::optional<QString> takeFront(std::deque<std::optional<QString>>& queue) {
    std::optional<QString> value;
    if (!queue.empty()) {
        value = std::move(queue.front());
        queue.pop_front();
    }
    return value;
}
}  // namespace

std::optional<QString> ScriptedPlatform::openFileDialog(QWidget*, const QString& filter, const QString& defaultSuffix) {
    openFilters << filter;
    openSuffixes << defaultSuffix;
    return takeFront(openAnswers);
}

std::optional<QString> ScriptedPlatform::saveFileDialog(QWidget*, const SaveRequest& request) {
    saveRequests.push_back(request);
    return takeFront(saveAnswers);
}

QMessageBox::StandardButton ScriptedPlatform::messageBox(QWidget*, const QString& text, const QString& caption,
                                                         QMessageBox::StandardButtons, QMessageBox::Icon) {
    messages << caption + QLatin1Char('|') + text;
    // With no scripted answer left, every message box answers No.
    if (messageAnswers.empty()) return QMessageBox::No;
    QMessageBox::StandardButton answer = messageAnswers.front();
    messageAnswers.pop_front();
    return answer;
}

ScriptedPlatformScope::ScriptedPlatformScope() {
    auto scripted = std::make_unique<ScriptedPlatform>();
    // Keeps a raw pointer before ownership moves to setPlatform, so tests can reach the installed
    // platform.
    scripted_ = scripted.get();
    previous_ = setPlatform(std::move(scripted));
    auto printer = std::make_unique<ScriptedPrinter>();
    scripted_->scriptedPrinter = printer.get();
    previousPrinter_ = setPrinter(std::move(printer));
}

ScriptedPlatformScope::~ScriptedPlatformScope() {
    // Restores in the reverse order of installation: the printer first, then the platform.
    setPrinter(std::move(previousPrinter_));
    setPlatform(std::move(previous_));
}
