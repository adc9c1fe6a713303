#pragma once
// The one error type of the core: its message is meant for the user and is shown as it stands.
#include <stdexcept>
#include <string>

namespace qav {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace qav
