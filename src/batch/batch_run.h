#pragma once
// Running the steps over the files, several at a time.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "batch/batch_files.h"
#include "batch/batch_options.h"

namespace qavbatch {

// The results of one input: one per page written, and a note for the user (empty or one line).
struct ProcessedFile {
    std::vector<qav::StagedFile> results;
    std::string note;
};

// Reads one file (the page the options ask for, or each page with --all-pages), applies the steps in
// order and writes each result beside its place, complete, to be flushed and put in place with
// others. Throws qav::Error (or std::bad_alloc) with the window's text when the file fails,
// qav::Stopped when stop is set before the results are complete (a result being written is abandoned
// then, and nothing of it stays).
ProcessedFile processFile(const BatchFile& file, const Options& options, const std::atomic<bool>& stop);

struct RunCounts {
    int total = 0, written = 0, failed = 0, skipped = 0;
    int done() const { return written + failed + skipped; }
    bool stopped = false;
};

struct RunReporting {
    // One line "path: reason" for each file that failed.
    std::function<void(const std::string& line)> failure;
    // One line for a file that was written with something left out (pages).
    std::function<void(const std::string& line)> note;
    // Called now and then, and once at the end, from the calling thread.
    std::function<void(const RunCounts& counts)> progress;
};

// Runs every file on jobs threads (the calling thread waits and reports). The reporting callbacks
// are never called at the same time. Stops taking files when stop is set.
RunCounts runBatch(const FilePlan& plan, const Options& options, int jobs, const std::atomic<bool>& stop,
                   const RunReporting& reporting);

// The cores this process may run on.
int availableCores();

}  // namespace qavbatch
