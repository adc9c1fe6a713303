#pragma once
// The one error type of the core: its message is meant for the user and is shown as it stands.
#include <new>
#include <stdexcept>
#include <string>

namespace qav {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// A long read or run ended early at the user's request (Stop or Esc): nothing is reported, and what
// the read would have replaced stays as it was.
class Stopped : public std::exception {
public:
    const char* what() const noexcept override { return "Stopped."; }
};

// The text a failed command shows for what it threw (nothing: something that is no exception).
inline std::string commandErrorText(const std::exception* error) {
    if (dynamic_cast<const std::bad_alloc*>(error)) return "Out of memory: the command could not be completed.";
    if (error) return error->what();
    return "An unexpected error stopped the command.";
}

}  // namespace qav
