#include "batch/batch_run.h"

#include <sched.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "adjust/depth.h"
#include "image/error.h"
#include "image/image_file.h"

namespace qavbatch {

namespace {

const std::string kNotAPicture = "Not a picture file the program opens (JPEG or BMP).";

// The long-operation frame with nobody watching: no undo, no view, and Stop is the run's stop flag.
class BatchHost final : public qav::OperationHost {
public:
    BatchHost(qav::Picture& picture, const std::atomic<bool>& stop) : picture_(picture), stop_(stop) {}
    qav::Picture& workingImage() override { return picture_; }
    void storeUndo() override {}
    void setRunning(bool running) override { running_ = running; }
    bool running() const override { return running_ && !stop_.load(std::memory_order_relaxed); }
    void setProgressMax(int) override {}
    void setProgress(int) override {}
    bool keepPictureVisible() const override { return true; }
    void setPictureVisible(bool) override {}
    void processMessages() override {}
    void setStatusText(const std::string&) override {}

private:
    qav::Picture& picture_;
    const std::atomic<bool>& stop_;
    bool running_ = false;
};

void throwIfStopped(const std::atomic<bool>& stop) {
    if (stop.load(std::memory_order_relaxed)) throw qav::Stopped();
}

void applyStep(qav::Picture& picture, const Step& step, const std::atomic<bool>& stop) {
    BatchHost host(picture, stop);
    const qav::OperationRegion whole{0, picture.width(), 0, picture.height()};
    struct Apply {
        qav::Picture& picture;
        BatchHost& host;
        const qav::OperationRegion& whole;
        const std::atomic<bool>& stop;
        void operator()(const ColourChangeStep& s) const { qav::runColorChange(host, whole, *s.rule); }
        void operator()(const FilterStep& s) const { qav::runFilter(host, whole, s.filter); }
        void operator()(const DepthStep& s) const {
            qav::changeColourDepth(picture, s.format, [this](int, int) { throwIfStopped(stop); });
        }
        void operator()(const TrimStep& s) const { picture = qav::trimmedPicture(picture, s.geometry); }
    };
    std::visit(Apply{picture, host, whole, stop}, step);
    throwIfStopped(stop);  // a stopped frame leaves a half-changed picture: it must not be written
}

}  // namespace

void processFile(const BatchFile& file, const std::vector<Step>& steps, const OutputFormat& format,
                 const std::atomic<bool>& stop) {
    qav::ReadOptions read;
    read.progress = [&stop](std::uint64_t, std::uint64_t) { return !stop.load(std::memory_order_relaxed); };
    std::optional<qav::OpenedPicture> opened = qav::readPictureFile(file.input, read);
    if (!opened) throw qav::Error(kNotAPicture);
    qav::Picture picture = std::move(opened->picture);
    for (const Step& step : steps) applyStep(picture, step, stop);
    throwIfStopped(stop);
    format.save(picture, file.output);
}

int availableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

RunCounts runBatch(const FilePlan& plan, const Options& options, int jobs, const std::atomic<bool>& stop,
                   const RunReporting& reporting) {
    RunCounts counts;
    counts.total = int(plan.files.size() + plan.listingErrors.size());
    std::mutex lock;  // guards counts and the reporting callbacks
    std::condition_variable finished;
    for (const std::string& line : plan.listingErrors) {
        reporting.failure(line);
        ++counts.failed;
    }
    std::atomic<std::size_t> next{0};
    int running = std::max(1, std::min<int>(jobs, int(plan.files.size())));
    auto work = [&] {
        for (std::size_t i; !stop.load() && (i = next.fetch_add(1)) < plan.files.size();) {
            const BatchFile& file = plan.files[i];
            std::string failure;
            try {
                processFile(file, options.steps, *options.format, stop);
            } catch (const qav::Stopped&) {
                break;
            } catch (const std::exception& e) {
                failure = file.input + ": " + qav::commandErrorText(&e);
            }
            std::lock_guard guard(lock);
            if (failure.empty()) {
                ++counts.written;
            } else {
                ++counts.failed;
                reporting.failure(failure);
            }
        }
        std::lock_guard guard(lock);
        if (--running == 0) finished.notify_all();
    };
    std::vector<std::jthread> workers;
    const int started = running;
    for (int j = 0; j < started; ++j) workers.emplace_back(work);
    {
        std::unique_lock guard(lock);
        while (!finished.wait_for(guard, std::chrono::milliseconds(200), [&] { return running == 0; }))
            reporting.progress(counts);
    }
    workers.clear();
    counts.stopped = stop.load() && counts.written + counts.failed < counts.total;
    reporting.progress(counts);
    return counts;
}

}  // namespace qavbatch
