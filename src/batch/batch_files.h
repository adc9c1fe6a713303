#pragma once
// Which files a run reads and where each result goes, all settled before the first file is read.
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_options.h"

namespace qavbatch {

struct BatchFile {
    std::string input, output;  // with --all-pages, the output of the first page (NAME-p1.EXT)
    bool skip = false;          // --skip-existing found its output up to date
};

// With --all-pages, the output of page (from 1) beside the first page's output.
std::string pageOutput(const std::string& firstPageOutput, int page);

struct FilePlan {
    std::vector<BatchFile> files;
    // Every folder a result goes into; with --out, made before the run.
    std::vector<std::string> outputFolders;
    // Folders that could not be listed, as "path: reason" lines; the run reports them as failures.
    std::vector<std::string> listingErrors;
};

// The inputs in the order given (those of --files-from after the others), each folder's pictures in
// name order; one file named twice (by links or other paths) is one input, and nothing in the --out
// folder is an input. Throws UsageError when two inputs would give the same output, when an output
// would replace an input without --in-place, or when the --files-from list cannot be read.
FilePlan planFiles(const Options& options);

// Why folder could not be made, or nothing when it exists or could be: what a dry run checks.
std::optional<std::string> folderCannotBeMade(const std::string& folder);

}  // namespace qavbatch
