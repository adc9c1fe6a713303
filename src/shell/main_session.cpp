// Ending the run from outside the window: a signal (SIGTERM, SIGHUP) or the end of the session.
#include <optional>
#include <string>

#include "settings/settings_binding.h"
#include "settings/settings_file.h"
#include "shell/main_form.h"

void TForm1::endWithoutQuestions() {
    if (endingWithoutQuestions_) return;
    endingWithoutQuestions_ = true;
    if (running_ || opening_) Stop();
    // The pages whose prints completed are on disk already; the next start offers them.
    if (print_) print_->leaveForNextStart();
    try {
        if (std::optional<std::string> location = settingsFileLocation(); location && settings_)
            SaveSettings(*location);
    } catch (...) {
        // Nobody is there to be told; the settings file stays as it was.
    }
}

bool TForm1::commitSession(bool mayAsk) {
    if (!mayAsk) {
        endWithoutQuestions();
        return true;
    }
    // The person is there: the close asks what Exit asks, and a Cancel keeps the session going.
    if (running_) Stop();
    return close();
}
