#include "batch/batch_files.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "image/path_rules.h"

namespace fs = std::filesystem;

namespace qavbatch {

namespace {

constexpr std::string_view kFirstPage = "-p1";

struct Found {
    std::string input;
    fs::path subFolder;  // below the folder named on the command line
};

// The pictures the program opens directly inside folder, and with recursive those of its
// sub-folders (not through links to folders, which could lead round in a circle).
void listFolder(const fs::path& folder, const fs::path& subFolder, bool recursive, std::vector<Found>& found,
                std::vector<std::string>& errors) {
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
            if (recursive) listFolder(entry.path(), subFolder / name, recursive, found, errors);
        } else if (qav::pictureKindOf(name) != qav::PictureKind::None && entry.is_regular_file(error)) {
            found.push_back({entry.path().string(), subFolder});
        }
    }
}

// One spelling for every path that names the same place, for comparing.
std::string placeOf(const std::string& path) {
    std::error_code error;
    fs::path place = fs::weakly_canonical(fs::absolute(path), error);
    return error ? fs::absolute(path).lexically_normal().string() : place.string();
}

}  // namespace

std::string pageOutput(const std::string& firstPageOutput, int page) {
    const std::size_t at = firstPageOutput.size() - qav::extensionOf(firstPageOutput).size() - kFirstPage.size();
    return firstPageOutput.substr(0, at) + "-p" + std::to_string(page) + firstPageOutput.substr(at + kFirstPage.size());
}

FilePlan planFiles(const Options& options) {
    FilePlan plan;
    std::vector<Found> found;
    for (const std::string& input : options.inputs) {
        std::error_code error;
        if (fs::is_directory(input, error))
            listFolder(input, {}, options.recursive, found, plan.listingErrors);
        else
            found.push_back({input, {}});
    }
    std::set<std::string> inputPlaces;
    for (const Found& f : found) inputPlaces.insert(placeOf(f.input));

    std::set<std::string> folders;
    std::map<std::string, std::string> inputByOutput;
    for (const Found& f : found) {
        const std::string name = qav::fileNamePartOf(f.input);
        const std::string outName = name.substr(0, name.size() - qav::extensionOf(name).size()) +
                                    std::string(options.allPages ? kFirstPage : std::string_view()) +
                                    std::string(options.format->extension);
        fs::path folder = options.inPlace ? fs::path(f.input).parent_path() : fs::path(options.outFolder) / f.subFolder;
        const std::string output = (folder / outName).string();
        const std::string place = placeOf(output);
        if (auto [at, added] = inputByOutput.emplace(place, f.input); !added)
            throw UsageError(at->second + " and " + f.input + " would both be written to " + output +
                             "; nothing was written");
        if (!options.inPlace && inputPlaces.count(place))
            throw UsageError(output +
                             " is an input and would be replaced (use --in-place for that); nothing was written");
        if (!options.inPlace) folders.insert(folder.string());
        plan.files.push_back({f.input, output});
    }
    if (!options.inPlace) folders.insert(options.outFolder);
    plan.outputFolders.assign(folders.begin(), folders.end());
    return plan;
}

}  // namespace qavbatch
