// qavprint-batch: the picture commands of QavPrint over many files, from the command line.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/batch_files.h"
#include "batch/batch_options.h"
#include "batch/batch_run.h"
#include "image/file_io.h"

namespace {

// Set by the signal handler and read by every job through runBatch; it is atomic so that worker
// threads see the store.
std::atomic<bool> stopRequested{false};
// The number of the signal that stopped the run, so main can exit with 128 plus it; it stays 0
// until a signal arrives.
volatile std::sig_atomic_t stopSignal = 0;

// The first Ctrl+C or SIGTERM asks every job to stop; a second one ends the program at once.
extern "C" void onStopSignal(int signal) {
    stopSignal = signal;
    stopRequested.store(true);
}

void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    // SA_RESETHAND restores the default action after the first delivery, so a second Ctrl+C or
    // SIGTERM ends the program; SA_RESTART makes interrupted system calls resume instead of
    // failing.
    action.sa_flags = int(SA_RESTART | SA_RESETHAND);
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

std::string durationText(double seconds) {
    // Rounds to whole seconds, e.g. 59.6 becomes 60 and shows "1 min 0 s"; 3725.4 becomes 3725 and
    // shows "1 h 2 min", with the seconds dropped past an hour.
    const long s = long(seconds + 0.5);
    if (s < 60) return std::to_string(s) + " s";
    if (s < 3600) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
    return std::to_string(s / 3600) + " h " + std::to_string(s % 3600 / 60) + " min";
}

std::string rateText(double perSecond) {
    char text[32];
    // One decimal place, e.g. 12.345 gives "12.3".
    std::snprintf(text, sizeof text, "%.1f", perSecond);
    return text;
}

// --dry-run: one line for each file, and the exit status the run would have before any file is read.
int dryRun(const qavbatch::Options& options, const qavbatch::FilePlan& plan) {
    // Output folders are only checked, never created, and only when results go beside the inputs
    // in other folders; a folder that cannot be made is a usage error with status 2.
    if (!options.inPlace)
        for (const std::string& folder : plan.outputFolders)
            if (auto why = qavbatch::folderCannotBeMade(folder))
                throw qavbatch::UsageError("Cannot make the folder " + folder + ": " + *why);
    for (const qavbatch::BatchFile& file : plan.files) {
        if (file.skip)
            std::printf("%s: skipped\n", file.input.c_str());
        else
            std::printf("%s -> %s\n", file.input.c_str(), file.output.c_str());
    }
    for (const std::string& line : plan.listingErrors) std::fprintf(stderr, "%s\n", line.c_str());
    // A failed flush of the listing counts as failure, as do any listing errors below.
    if (std::fflush(stdout) != 0) return 1;
    return plan.listingErrors.empty() ? 0 : 1;
}

// Status 2 marks a usage error, apart from the 1 that failed files give.
int usageError(const std::string& message) {
    std::fprintf(stderr, "qavprint-batch: %s\nTry 'qavprint-batch --help'.\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace qavbatch;
    Options options;
    FilePlan plan;
    try {
        options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
        if (options.help) return std::fputs(kHelpText, stdout) < 0 ? 1 : 0;
        if (options.version) return std::printf("qavprint-batch %s\n", QAV_VERSION) < 0 ? 1 : 0;
        plan = planFiles(options);
        if (options.dryRun) return dryRun(options, plan);
        for (const std::string& folder : plan.outputFolders) {
            std::error_code error;
            // In place, error stays clear, so the check below cannot throw.
            if (!options.inPlace) std::filesystem::create_directories(folder, error);
            if (error) throw UsageError("Cannot make the folder " + folder + ": " + error.message());
            // Runs for each folder, in place too.
            qav::removeStaleTemporaryFiles(folder);  // what a killed run left there
        }
    } catch (const UsageError& e) {
        return usageError(e.what());
    }

    // Installed only after planning, so a Ctrl+C before this point ends the program at once.
    catchStopSignals();
    // Progress rewrites one line with a carriage return, so it is shown only on a terminal.
    const bool showProgress = !options.quiet && ::isatty(STDOUT_FILENO);
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    bool lineShown = false;
    RunReporting reporting;
    reporting.failure = [&](const std::string& line) {
        // Clears the progress line before the message goes to stderr, and flushes stdout first so
        // the two streams do not interleave.
        if (lineShown) std::fputs("\r\033[K", stdout), std::fflush(stdout), lineShown = false;
        std::fprintf(stderr, "%s\n", line.c_str());
    };
    reporting.note = reporting.failure;
    reporting.progress = [&](const RunCounts& counts) {
        if (!showProgress) return;
        const int done = counts.done();
        // Skipped files are left out of the rate since nothing was read; the max keeps the
        // division off zero at the very start.
        const double rate = (counts.written + counts.failed) / std::max(elapsed(), 1e-3);
        std::string line =
            std::to_string(done) + "/" + std::to_string(counts.total) + " files, " + rateText(rate) + " pictures/s";
        // For example, 40 of 100 done at 4 pictures/s gives 60 / 4 = 15 s left.
        if (done > 0 && done < counts.total) line += ", " + durationText((counts.total - done) / rate) + " left";
        std::printf("\r%s\033[K", line.c_str());
        std::fflush(stdout);
        lineShown = true;
    };
    // A jobs value of 0 or less means one job per available core.
    const int jobs = options.jobs > 0 ? options.jobs : availableCores();
    const RunCounts counts = runBatch(plan, options, jobs, stopRequested, reporting);
    // Clears the last progress line so the summary starts on a blank line.
    if (lineShown) std::fputs("\r\033[K", stdout);

    const int worked = counts.written + counts.failed;
    const std::string skipped = options.skipExisting ? ", " + std::to_string(counts.skipped) + " skipped" : "";
    if (counts.stopped) {
        std::fprintf(stderr, "Stopped: %d of %d files done (%d written, %d failed%s).\n", counts.done(), counts.total,
                     counts.written, counts.failed, skipped.c_str());
        // For example, SIGINT (2) gives status 130.
        return 128 + stopSignal;
    }
    if (!options.quiet)
        std::printf("%d files written, %d failed%s, in %s (%s pictures/s).\n", counts.written, counts.failed,
                    skipped.c_str(), durationText(elapsed()).c_str(),
                    rateText(worked / std::max(elapsed(), 1e-3)).c_str());
    if (std::fflush(stdout) != 0) return 1;
    // Any failed file makes the status 1; skipped files do not.
    return counts.failed ? 1 : 0;
}
