/*
 * Provides the file helpers for tests. TempFolder makes a unique folder with mkdtemp and, on
 * destruction, restores owner rights throughout before removing everything. runWithoutPrivileges
 * hands the folder to "nobody", then runs body in a forked child that has dropped to that user.
 * The child reports the result through its exit code.
 */
#include "temp_folder.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace qavtest {

TempFolder::TempFolder() {
    // mkdtemp replaces the trailing XXXXXX in place, which is why it is given the string's own
    // writable buffer.
    std::string pattern = (fs::temp_directory_path() / "qav-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw fs::filesystem_error("cannot make a test folder", pattern,
                                   std::error_code(errno, std::generic_category()));
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // A test may have taken rights away inside; give them back so everything can go.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    // The iterator skips the folder itself, so its rights are restored separately.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    // The error_code overloads keep the destructor from throwing.
    fs::remove_all(path_, ec);
}

// This overload throws if the folder is gone.
int TempFolder::entries() const { return int(std::distance(fs::directory_iterator(path_), fs::directory_iterator())); }

std::string fileContents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const fs::path& file, std::string_view bytes) {
    std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

std::optional<bool> runWithoutPrivileges(const fs::path& folder, const std::function<bool()>& body) {
    // A process that is not the superuser is already bound by permissions, so body runs here.
    if (::geteuid() != 0) return body();
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) return std::nullopt;
    // The user needs the folder (and what is in it) as its own, and the way to it.
    std::error_code ec;
    // The walk goes from the folder up to the root: every ancestor must let others search it, or
    // nobody could reach the folder.
    for (fs::path p = folder; !ec && p.has_relative_path() && p != p.parent_path(); p = p.parent_path())
        if ((fs::status(p, ec).permissions() & fs::perms::others_exec) == fs::perms::none && p != folder)
            return std::nullopt;
    if (::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return std::nullopt;
    // lchown changes links themselves rather than their targets.
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec))
        if (::lchown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return std::nullopt;
    pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    // A setuid(0) that still succeeds means the rights were not really dropped, so that case also
    // exits with 2. A throw from body exits with 3, which the parent counts as false.
    if (child == 0) {
        // 2: the rights could not be dropped; 0 / 1: body's answer.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0 ||
            ::setuid(0) == 0)
            ::_exit(2);
        bool result = false;
        try {
            result = body();
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(result ? 0 : 1);
    }
    int status = 0;
    // A failed wait, or a child killed by a signal, counts as false rather than as nothing.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return false;
    switch (WEXITSTATUS(status)) {
        case 0: return true;
        case 2: return std::nullopt;
        default: return false;
    }
}

}  // namespace qavtest
