#include "batch/batch_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "image/path_rules.h"

namespace fs = std::filesystem;

namespace qavbatch {

namespace {

constexpr std::string_view kFirstPage = "-p1";

// Which file a path names: hard links, bind mounts and every spelling of a path give one identity.
struct FileId {
    dev_t device;
    ino_t inode;
    auto operator<=>(const FileId&) const = default;
};

std::optional<FileId> idOf(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

// One spelling for every path that names the same place, for comparing.
std::string placeOf(const std::string& path) {
    std::error_code error;
    fs::path place = fs::weakly_canonical(fs::absolute(path), error);
    return error ? fs::absolute(path).lexically_normal().string() : place.string();
}

// The same for a file that may exist: its identity when it does, so that links to it compare equal.
std::string keyOf(const std::string& path) {
    if (auto id = idOf(path)) {
        // Appended piece by piece: GCC 12 at -O3 wrongly warns of an overlap in "#" + std::string.
        std::string key(1, '#');
        key.append(std::to_string(id->device)).append(1, ':').append(std::to_string(id->inode));
        return key;
    }
    return placeOf(path);  // absolute, so never starting with '#'
}

// Folders give the files whose extension names a picture the program opens, in any case (.Jpg, .TIF).
bool isPictureName(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return qav::pictureKindOf(name) != qav::PictureKind::None;
}

// Whether a path is the --out folder or lies under it, remembering the answer for each folder asked.
class OutFolderTest {
public:
    explicit OutFolderTest(std::optional<FileId> outFolder) : outFolder_(outFolder) {}
    bool isFolderOrUnder(const std::string& path) {
        if (!outFolder_) return false;
        std::error_code error;
        const fs::path place = fs::weakly_canonical(fs::absolute(path), error);
        return !error && (isOutFolder(place) || folderIsUnder(place.parent_path()));
    }
    bool isOutFolder(const fs::path& folder) const { return outFolder_ && idOf(folder) == outFolder_; }

private:
    bool folderIsUnder(const fs::path& folder) {
        if (auto known = answers_.find(folder); known != answers_.end()) return known->second;
        const bool under = isOutFolder(folder) || (folder.has_relative_path() && folderIsUnder(folder.parent_path()));
        answers_.emplace(folder, under);
        return under;
    }
    std::optional<FileId> outFolder_;
    std::map<fs::path, bool> answers_;
};

struct Found {
    std::string input;
    fs::path subFolder;  // below the folder named on the command line
};

// The pictures directly inside folder, and with recursive those of its sub-folders (not through
// links to folders, which could lead round in a circle, nor into the --out folder).
void listFolder(const fs::path& folder, const fs::path& subFolder, bool recursive, const OutFolderTest& outFolder,
                std::vector<Found>& found, std::vector<std::string>& errors) {
    std::error_code error;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(*it);
    if (error) {
        errors.push_back(folder.string() + ": Cannot read the folder: " + error.message() + ".");
        return;
    }
    std::sort(entries.begin(), entries.end());
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory(error) && !entry.is_symlink(error)) {
            if (recursive && !outFolder.isOutFolder(entry.path()))
                listFolder(entry.path(), subFolder / name, recursive, outFolder, found, errors);
        } else if (isPictureName(name) && entry.is_regular_file(error)) {
            found.push_back({entry.path().string(), subFolder});
        }
    }
}

// The names of a --files-from list: one a line, or each ending with a NUL byte; empty ones are left out.
std::vector<std::string> readNameList(const std::string& from, bool nullSeparated) {
    const bool standardInput = from == "-";
    const int fd = standardInput ? STDIN_FILENO : ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw UsageError("--files-from " + from + ": " + std::strerror(errno));
    std::string text;
    char buffer[1 << 16];
    int failure = 0;
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failure = errno;
            break;
        }
        text.append(buffer, std::size_t(n));
    }
    if (!standardInput) ::close(fd);
    if (failure) throw UsageError("--files-from " + from + ": " + std::strerror(failure));
    std::vector<std::string> names;
    const char end = nullSeparated ? '\0' : '\n';
    for (std::size_t at = 0; at < text.size();) {
        std::size_t stop = std::min(text.find(end, at), text.size());
        if (stop > at) names.push_back(text.substr(at, stop - at));
        at = stop + 1;
    }
    return names;
}

std::optional<timespec> modifiedTime(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return st.st_mtim;
}

bool isNewer(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// --skip-existing: the output was written after the input and every preset last changed.
bool isUpToDate(const BatchFile& file, const std::vector<std::string>& presets) {
    const auto written = modifiedTime(file.output);
    if (!written) return false;
    std::vector<std::string> sources = presets;
    sources.push_back(file.input);
    return std::all_of(sources.begin(), sources.end(), [&](const std::string& source) {
        const auto changed = modifiedTime(source);
        return changed && isNewer(*written, *changed);
    });
}

}  // namespace

std::string pageOutput(const std::string& firstPageOutput, int page) {
    const std::size_t at = firstPageOutput.size() - qav::extensionOf(firstPageOutput).size() - kFirstPage.size();
    return firstPageOutput.substr(0, at) + "-p" + std::to_string(page) + firstPageOutput.substr(at + kFirstPage.size());
}

FilePlan planFiles(const Options& options) {
    FilePlan plan;
    std::vector<std::string> names = options.inputs;
    if (!options.filesFrom.empty()) {
        std::vector<std::string> listed = readNameList(options.filesFrom, options.nullSeparated);
        names.insert(names.end(), listed.begin(), listed.end());
    }
    OutFolderTest outFolder(options.inPlace ? std::nullopt : idOf(options.outFolder));
    std::vector<Found> found;
    for (const std::string& name : names) {
        if (outFolder.isFolderOrUnder(name)) continue;  // what an earlier run wrote there
        std::error_code error;
        if (fs::is_directory(name, error))
            listFolder(name, {}, options.recursive, outFolder, found, plan.listingErrors);
        else
            found.push_back({name, {}});
    }
    // One file named twice is one input, so that no file is changed twice.
    std::set<std::string> inputKeys;
    std::erase_if(found, [&](const Found& f) { return !inputKeys.insert(keyOf(f.input)).second; });

    std::set<std::string> folders;
    std::map<std::string, std::string> inputByOutput;
    for (const Found& f : found) {
        const std::string name = qav::fileNamePartOf(f.input);
        const std::string outName = name.substr(0, name.size() - qav::extensionOf(name).size()) +
                                    std::string(options.allPages ? kFirstPage : std::string_view()) +
                                    std::string(options.format->extension);
        fs::path folder = options.inPlace ? fs::path(f.input).parent_path() : fs::path(options.outFolder) / f.subFolder;
        const std::string output = (folder / outName).string();
        const std::string outputKey = keyOf(output);
        if (auto [at, added] = inputByOutput.emplace(outputKey, f.input); !added)
            throw UsageError(at->second + " and " + f.input + " would both be written to " + output +
                             "; nothing was written");
        if (!options.inPlace && inputKeys.count(outputKey))
            throw UsageError(output +
                             " is an input and would be replaced (use --in-place for that); nothing was written");
        folders.insert(folder.empty() ? "." : folder.string());
        BatchFile file{f.input, output};
        file.skip = options.skipExisting && isUpToDate(file, options.presetFiles);
        plan.files.push_back(file);
    }
    if (!options.inPlace) folders.insert(options.outFolder);
    plan.outputFolders.assign(folders.begin(), folders.end());
    return plan;
}

std::optional<std::string> folderCannotBeMade(const std::string& folder) {
    // The nearest part of the path that is there must be a folder this user may add to, unless it
    // is the folder itself.
    fs::path part = fs::absolute(folder).lexically_normal();
    struct stat st {};
    bool whole = true;
    while (::stat(part.c_str(), &st) != 0) {
        if (errno != ENOENT) return std::strerror(errno);
        part = part.parent_path();
        whole = false;
    }
    if (!S_ISDIR(st.st_mode)) return std::strerror(whole ? EEXIST : ENOTDIR);
    if (!whole && ::access(part.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
    return std::nullopt;
}

}  // namespace qavbatch
