/*
 * Runs the planned files over several threads. Each job claims the next file through a shared
 * atomic index, reads it page by page, applies every step and queues its outputs. One committer
 * thread flushes the queued outputs and puts them in place. Counts and the reporting callbacks
 * share one mutex and the queue another, while runBatch's own thread only waits and reports
 * progress. The stop flag is checked while reading, between steps, inside a depth change and while
 * writing.
 */
#include "batch/batch_run.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "adjust/depth.h"
#include "image/codecs/image_file.h"
#include "image/document.h"
#include "image/error.h"

namespace qavbatch {

namespace {

const std::string kNotAPicture = "Not a picture file the program opens (JPEG, BMP, PNG or TIFF).";

// The long-operation frame with nobody watching: no undo, no view, and Stop is the run's stop flag.
class BatchHost final : public qav::OperationHost {
public:
    // The picture is lent to the host's document for the run and given back after it.
    BatchHost(qav::Picture& picture, const std::atomic<bool>& stop) : picture_(picture), stop_(stop) {
        // Swapping lends the caller's pixels to the document, whose WorkingImage the core's
        // operations change. The destructor swaps them back, so the caller holds the result once
        // the host is gone, also when a step throws.
        std::swap(document_.WorkingImage(), picture_);
    }
    ~BatchHost() override { std::swap(document_.WorkingImage(), picture_); }
    BatchHost(const BatchHost&) = delete;
    BatchHost& operator=(const BatchHost&) = delete;
    qav::Document& document() override { return document_; }
    void storeUndo() override {}
    void setRunning(bool running) override { running_ = running; }
    // Turns false as soon as the run's stop flag is set, whatever setRunning last said.
    bool running() const override { return running_ && !stop_.load(std::memory_order_relaxed); }
    void setProgressMax(int) override {}
    void setProgress(int) override {}
    bool keepPictureVisible() const override { return true; }
    void setPictureVisible(bool) override {}
    void processMessages() override {}
    void setStatusText(const std::string&) override {}

private:
    qav::Document document_;
    qav::Picture& picture_;
    const std::atomic<bool>& stop_;
    bool running_ = false;
};

void throwIfStopped(const std::atomic<bool>& stop) {
    if (stop.load(std::memory_order_relaxed)) throw qav::Stopped();
}

void applyStep(qav::Picture& picture, const Step& step, const std::atomic<bool>& stop) {
    BatchHost host(picture, stop);
    // picture now holds what the document held; lent is the caller's picture, and every branch
    // below works on it.
    qav::Picture& lent = host.document().WorkingImage();
    const qav::OperationRegion whole{0, lent.width(), 0, lent.height()};
    struct Apply {
        qav::Picture& picture;
        BatchHost& host;
        const qav::OperationRegion& whole;
        const std::atomic<bool>& stop;
        void operator()(const ColourChangeStep& s) const { qav::runColorChange(host, whole, *s.rule); }
        void operator()(const FilterStep& s) const { qav::runFilter(host, whole, s.filter); }
        void operator()(const DepthStep& s) const {
            // The depth change and the trim work on the picture directly, not through the host;
            // the depth change stops when its progress callback throws Stopped.
            qav::changeColourDepth(picture, s.format, [this](int, int) { throwIfStopped(stop); });
        }
        void operator()(const TrimStep& s) const { picture = qav::trimmedPicture(picture, s.geometry); }
    };
    std::visit(Apply{lent, host, whole, stop}, step);
    throwIfStopped(stop);  // a stopped frame leaves a half-changed picture: it must not be written
}

}  // namespace

ProcessedFile processFile(const BatchFile& file, const Options& options, const std::atomic<bool>& stop) {
    qav::ReadOptions read;
    read.progress = [&stop](std::uint64_t, std::uint64_t) { return !stop.load(std::memory_order_relaxed); };
    // Options count pages from 1, the reader from 0; without --page it is the first page, index 0.
    read.page = options.page > 0 ? options.page - 1 : 0;
    ProcessedFile processed;
    // last starts as the page asked for, so the loop runs once unless --all-pages raises it after
    // the first read. Three pages give indices 0, 1 and 2, and outputs NAME-p1, NAME-p2 and
    // NAME-p3.
    for (int last = read.page; read.page <= last; ++read.page) {
        std::optional<qav::OpenedPicture> opened = qav::readPictureFile(file.input, read);
        if (!opened) throw qav::Error(kNotAPicture);
        if (!opened->damage.empty()) throw qav::Error(qav::damagedRefusedText(file.input, opened->damage));
        if (options.allPages) last = opened->pageCount - 1;
        // The note is kept only when neither --page nor --all-pages was given; it is reported only
        // once the file is in place.
        if (!options.allPages && options.page == 0 && opened->pageCount > 1)
            processed.note = file.input + ": only page 1 was converted; " + std::to_string(opened->pageCount - 1) +
                             (opened->pageCount == 2 ? " page was" : " pages were") +
                             " left out (--page N or --all-pages takes them)";
        qav::Picture picture = std::move(opened->picture);
        for (const Step& step : options.steps) applyStep(picture, step, stop);
        throwIfStopped(stop);
        const std::string output = options.allPages ? pageOutput(file.output, read.page + 1) : file.output;
        auto write = [&](const qav::ByteSink& sink) {
            options.format->write(
                picture,
                [&](std::span<const std::uint8_t> piece) {
                    throwIfStopped(stop);  // a long write (a PNG being compressed) stops too
                    sink(piece);
                },
                options.quality);
        };
        processed.results.emplace_back(output, write, qav::StagedFile::Flush::Later);
    }
    return processed;
}

int availableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask counts only the cores this process may run on. When it cannot be read,
    // hardware_concurrency is used instead, raised to 1 when it reports 0.
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

RunCounts runBatch(const FilePlan& plan, const Options& options, int jobs, const std::atomic<bool>& stop,
                   const RunReporting& reporting) {
    RunCounts counts;
    // Folders that could not be listed count toward the total and are reported as failures at
    // once; skipped files are also counted before any job starts.
    counts.total = int(plan.files.size() + plan.listingErrors.size());
    std::mutex lock;  // guards counts and the reporting callbacks
    std::condition_variable finished;
    for (const std::string& line : plan.listingErrors) {
        reporting.failure(line);
        ++counts.failed;
    }
    counts.skipped =
        int(std::count_if(plan.files.begin(), plan.files.end(), [](const BatchFile& f) { return f.skip; }));
    std::atomic<std::size_t> next{0};
    // No more threads than files: --jobs 8 with 3 files gives 3 jobs, and with no files 1 job
    // still starts and finds nothing.
    const int jobCount = std::max(1, std::min<int>(jobs, int(plan.files.size())));
    int running = jobCount + 1;                      // the jobs and the committer
    auto report = [&](const std::string& failure) {  // with lock held
        if (failure.empty()) {
            ++counts.written;
        } else {
            ++counts.failed;
            reporting.failure(failure);
        }
    };
    auto done = [&] {
        std::lock_guard guard(lock);
        if (--running == 0) finished.notify_all();
    };

    // Finished files wait to be flushed together and put in place by a thread of their own, so that
    // the jobs go on with the next file while the disk works; each flush takes every file that finished
    // while the one before it ran. A file is counted as written once it is in place.
    std::mutex pendingLock;
    std::condition_variable pendingReady;
    std::vector<std::pair<const BatchFile*, ProcessedFile>> pending;
    int producing = jobCount;
    auto commit = [&] {
        for (;;) {
            std::vector<std::pair<const BatchFile*, ProcessedFile>> staged;
            {
                std::unique_lock guard(pendingLock);
                // The committer leaves only when the queue is empty and every job has ended, so
                // outputs queued by the last job are still committed.
                pendingReady.wait(guard, [&] { return !pending.empty() || producing == 0; });
                if (pending.empty()) break;
                staged.swap(pending);
            }
            std::vector<std::pair<std::string, std::string>> results;  // failure or note of each file
            // One flush per file system; a failed one fails every file that waited for it.
            std::map<std::uint64_t, std::optional<std::string>> flushFailures;
            for (auto& [file, processed] : staged) {
                std::string failure;
                try {
                    for (qav::StagedFile& result : processed.results) {
                        // The first output on a device flushes that file system, and later outputs
                        // on the same device reuse the answer, so many files on one disk cost one
                        // flush per batch.
                        auto [at, first] = flushFailures.try_emplace(result.device());
                        if (first) at->second = result.flushFileSystem();
                        // A failed flush is handed to the output before commit. A throw from
                        // either stops this file's remaining pages from being committed, and the
                        // catch turns it into a failure line.
                        if (at->second) result.fail(*at->second);
                        result.commit();
                    }
                } catch (const std::exception& e) {
                    failure = file->input + ": " + qav::commandErrorText(&e);
                }
                results.emplace_back(failure, failure.empty() ? processed.note : std::string());
            }
            // Freed before the counting lock is taken, so the lock is held only for the reports.
            staged.clear();
            std::lock_guard guard(lock);
            for (const auto& [failure, note] : results) {
                if (!note.empty() && reporting.note) reporting.note(note);
                report(failure);
            }
        }
        done();
    };
    auto work = [&] {
        // Each index is claimed by one job only, and a job stops claiming once the stop flag is
        // set.
        for (std::size_t i; !stop.load() && (i = next.fetch_add(1)) < plan.files.size();) {
            const BatchFile& file = plan.files[i];
            if (file.skip) continue;
            try {
                ProcessedFile processed = processFile(file, options, stop);
                std::lock_guard guard(pendingLock);
                pending.emplace_back(&file, std::move(processed));
                pendingReady.notify_one();
            } catch (const qav::Stopped&) {
                // A stopped file is neither queued nor counted, and this job claims no more files.
                break;
            } catch (const std::exception& e) {
                std::lock_guard guard(lock);
                // A failed read or step is reported at once and never reaches the committer.
                report(file.input + ": " + qav::commandErrorText(&e));
            }
        }
        qav::releaseSparePixelMemory();
        {
            std::lock_guard guard(pendingLock);
            if (--producing == 0) pendingReady.notify_one();  // finished files are kept even when the run stops
        }
        done();
    };
    std::vector<std::jthread> workers;
    workers.emplace_back(commit);
    for (int j = 0; j < jobCount; ++j) workers.emplace_back(work);
    {
        std::unique_lock guard(lock);
        // Progress is reported every 200 ms, under the lock, until every thread has called done.
        while (!finished.wait_for(guard, std::chrono::milliseconds(200), [&] { return running == 0; }))
            reporting.progress(counts);
    }
    workers.clear();
    // stopped is set only when the stop flag left some file not done.
    counts.stopped = stop.load() && counts.done() < counts.total;
    reporting.progress(counts);
    return counts;
}

}  // namespace qavbatch
