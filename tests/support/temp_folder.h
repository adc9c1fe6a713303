#pragma once
// Files on disk for tests: a fresh folder that goes away with everything in it, whole-file reads and
// writes, and a way to let file permissions bind a test that runs as the superuser.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qavtest {

class TempFolder {
public:
    TempFolder();  // under the system's temporary folder; throws std::filesystem::filesystem_error
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(std::string_view name) const { return (path_ / name).string(); }
    int entries() const;  // files and folders directly inside

private:
    std::filesystem::path path_;
};

std::string fileContents(const std::filesystem::path& file);
void writeFile(const std::filesystem::path& file, std::string_view bytes);

// Runs body with the rights of an ordinary user, so that a file's permissions bind it: in a child
// process that has dropped to the user "nobody" when this process is the superuser (giving that user
// the folder first), or right here otherwise. Gives body's result, or nothing when the rights could
// not be dropped.
std::optional<bool> runWithoutPrivileges(const std::filesystem::path& folder, const std::function<bool()>& body);

}  // namespace qavtest
