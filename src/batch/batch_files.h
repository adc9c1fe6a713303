#pragma once
// Which files a run reads and where each result goes, all settled before the first file is read.
#include <string>
#include <vector>

#include "batch/batch_options.h"

namespace qavbatch {

struct BatchFile {
    std::string input, output;  // with --all-pages, the output of the first page (NAME-p1.EXT)
};

// With --all-pages, the output of page (from 1) beside the first page's output.
std::string pageOutput(const std::string& firstPageOutput, int page);

struct FilePlan {
    std::vector<BatchFile> files;
    std::vector<std::string> outputFolders;  // to be created before the run
    // Folders that could not be listed, as "path: reason" lines; the run reports them as failures.
    std::vector<std::string> listingErrors;
};

// The inputs in the order given, each folder's pictures in name order. Throws UsageError when two
// inputs would give the same output, or when an output would replace an input without --in-place.
FilePlan planFiles(const Options& options);

}  // namespace qavbatch
