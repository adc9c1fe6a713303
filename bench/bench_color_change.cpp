// The colour change through the long-operation frame on a 6000 x 4000 24-bit picture, against an
// invert pass through the same frame. The host does nothing when messages are processed.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>

#include "colorchange/color_change.h"
#include "image/operation.h"

namespace {

using qav::Colour;

class QuietHost : public qav::OperationHost {
public:
    explicit QuietHost(qav::Picture picture) : picture_(std::move(picture)) {}
    qav::Picture& workingImage() override { return picture_; }
    void storeUndo() override { undo_ = picture_; }
    void setRunning(bool running) override { running_ = running; }
    bool running() const override { return running_; }
    void setProgressMax(int) override {}
    void setProgress(int) override {}
    bool keepPictureVisible() const override { return false; }
    void setPictureVisible(bool) override {}
    void processMessages() override {}
    void setStatusText(const std::string&) override {}

private:
    qav::Picture picture_, undo_;
    bool running_ = false;
};

// Varied colours whose red byte stays below F0, so sources with red F0-FF match nothing.
const qav::Picture& photo() {
    static const qav::Picture picture = [] {
        qav::Picture p(6000, 4000, qav::PixelFormat::Bit24);
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width(); ++x)
                p.write(x, y, qav::rgb((x * 37 + y * 11) % 240, (x * 5 + y * 53) & 255, (x * y + 7) & 255));
        return p;
    }();
    return picture;
}

std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", value);
    return text;
}

// Rows 1-15 enabled with sources no pixel has, row 16 enabled: every pixel is compared with all.
qav::ColorChangeTable worstTable() {
    qav::ColorChangeTable table;
    for (int k = 0; k < 15; ++k) table.rows[std::size_t(k)] = {hex(0x0000F0u + unsigned(k)), hex(0x010203u * unsigned(k)), true};
    table.rows[15] = {"", "808080", true};
    return table;
}

// Runs rule over the whole picture through the frame; the picture is restored untimed between runs.
template <typename Rule>
void runThroughFrame(benchmark::State& state, Rule rule) {
    QuietHost host(photo());
    const qav::OperationRegion region{0, photo().width(), 0, photo().height()};
    for (auto _ : state) {
        qav::runLongOperation(host, region, "done", rule);
        benchmark::DoNotOptimize(host.workingImage().row(0));
        state.PauseTiming();
        host.workingImage() = photo();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(photo().width()) * photo().height());
}

void BM_InvertThroughFrame(benchmark::State& state) {
    runThroughFrame(state, [](Colour c) { return c ^ 0xFFFFFF; });
}

void BM_ColorChangeWorst16(benchmark::State& state) { runThroughFrame(state, qav::ColorChangeRule(worstTable())); }

void BM_ColorChangeTwoRows(benchmark::State& state) {
    qav::ColorChangeTable table;
    for (auto& row : table.rows) row = {"000000", "000000", false};
    table.rows[0] = {hex(photo().read(10, 10) & 0xFFFFFF), "0000FF", true};
    table.rows[1] = {hex(photo().read(20, 20) & 0xFFFFFF), "00FF00", true};
    runThroughFrame(state, qav::ColorChangeRule(table));
}

// The rows walked in order for every pixel, as the rule reads without any preparation.
void BM_ColorChangeNaiveFirstMatch16(benchmark::State& state) {
    struct Row {
        bool other;
        std::uint32_t source;
        Colour target;
    };
    std::vector<Row> rows;
    const qav::ColorChangeTable table = worstTable();
    for (int k = 0; k < 16; ++k) {
        const auto& row = table.rows[std::size_t(k)];
        auto source = qav::parseColourText(row.source), target = qav::parseColourText(row.target);
        if (row.enabled && target && (k == 15 || source))
            rows.push_back({k == 15, source.value_or(0), Colour(*target & 0xFFFFFF)});
    }
    runThroughFrame(state, [&rows](Colour c) {
        for (const Row& row : rows)
            if (row.other || row.source == std::uint32_t(c)) return row.target;
        return c;
    });
}

BENCHMARK(BM_InvertThroughFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorChangeWorst16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorChangeTwoRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorChangeNaiveFirstMatch16)->Unit(benchmark::kMillisecond);

}  // namespace
