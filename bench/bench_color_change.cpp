// The colour change with a 16-row table through the long-operation frame, on a photo-like picture
// on a flat picture whose every pixel has the colour of the last source row (the colour every lookup
// must find) and on one of the sources mixed at random, against a plain invert loop with its undo
// copy in the same run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <vector>

#include "adjust/filters.h"
#include "bench_reference.h"
#include "colorchange/color_change.h"
#include "colorchange/table_survey.h"
#include "image/operation.h"
#include "photo.h"
#include "test_host.h"

namespace {

using qav::Colour;

const qav::Picture& photo() { return qavtest::photo24M(); }

std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", value);
    return text;
}

// Rows 1-15 with sources taken from the photo (so some pixels match), row 16 (OTHER) enabled.
qav::ColorChangeTable sixteenRows() {
    qav::ColorChangeTable table;
    for (int k = 0; k < 15; ++k) {
        const Colour source = photo().read(100 + 397 * k, 50 + 263 * k);
        table.rows[std::size_t(k)] = {hex(std::uint32_t(source)), hex(0x010203u * unsigned(k + 1)), true};
    }
    table.rows[15] = {"", "808080", true};
    return table;
}

// The photo's size, every pixel the source colour of row 15.
const qav::Picture& flat() {
    static const qav::Picture picture = [] {
        qav::Picture p(photo().width(), photo().height(), qav::PixelFormat::Bit24);
        const Colour c = Colour(*qav::parseColourText(sixteenRows().rows[14].source));
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width(); ++x) p.write(x, y, c);
        return p;
    }();
    return picture;
}

// The photo's size, every pixel one of the sources at random: no two runs of pixels alike, and
// every pixel must be looked up.
const qav::Picture& mixed() {
    static const qav::Picture picture = [] {
        qav::Picture p(photo().width(), photo().height(), qav::PixelFormat::Bit24);
        const qav::ColorChangeTable table = sixteenRows();
        std::uint32_t random = 12345;
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width(); ++x) {
                random = random * 1664525u + 1013904223u;
                p.write(x, y, Colour(*qav::parseColourText(table.rows[(random >> 16) % 15].source)));
            }
        return p;
    }();
    return picture;
}

const qav::Picture& pictureOf(const benchmark::State& state) {
    const qav::Picture* pictures[] = {&photo(), &flat(), &mixed()};
    return *pictures[state.range(0)];
}

// Runs rule over the whole picture through the frame, with the undo copy; the picture is put back
// untimed between runs.
template <typename Rule>
void runThroughFrame(benchmark::State& state, Rule rule) {
    const qav::Picture& source = pictureOf(state);
    qavtest::QuietHost host;
    host.picture = source;
    host.undo = source;  // the undo copy exists already, as after the first change
    const qav::OperationRegion region{0, source.width(), 0, source.height()};
    for (auto _ : state) {
        qav::runLongOperation(host, region, "done", rule);
        benchmark::DoNotOptimize(host.picture.row(0));
        state.PauseTiming();
        host.picture = source;
        state.ResumeTiming();
    }
}

void BM_ColorChange16Rows(benchmark::State& state) { runThroughFrame(state, qav::ColorChangeRule(sixteenRows())); }

// The same on the photo with a tolerance of 8 in each channel.
void BM_ColorChange16RowsTolerance8(benchmark::State& state) {
    runThroughFrame(state, qav::ColorChangeRule(sixteenRows(), 8));
}

// What the colour window does after one edit of the table with Preview ticked: the rule built
// anew, its targets as the picture stores them, and the view's 1280 x 1024 pixels at 100 % drawn
// from the middle of the photo. Arg: the tolerance.
void BM_PreviewAfterOneEdit(benchmark::State& state) {
    const qav::Picture& picture = photo();
    qav::ColorChangeTable table = sixteenRows();
    std::vector<std::uint32_t> view(1280 * 1024);
    const qav::Rect whole{0, 0, picture.width(), picture.height()};
    const qav::Rect area{2000, 1500, 2000 + 1280, 1500 + 1024};
    int edit = 0;
    for (auto _ : state) {
        table.rows[3].target = hex(std::uint32_t(++edit));
        qav::ColorChangeRule rule(table, int(state.range(0)));
        rule.storeTargetsAs(picture);
        qav::sampleChanged(picture, {0, picture.width(), 0, picture.height()}, rule, whole, whole, area, view.data(),
                           1280);
        benchmark::DoNotOptimize(view.data());
    }
}

// The counts of all sixteen rows over the whole photo. Arg: the tolerance.
void BM_CountAllRows(benchmark::State& state) {
    const qav::Picture& picture = photo();
    const qav::ColorChangeRule rule(sixteenRows(), int(state.range(0)));
    for (auto _ : state) {
        qav::RowCounts counts = qav::countRows(picture, {0, picture.width(), 0, picture.height()}, rule);
        benchmark::DoNotOptimize(counts);
    }
}

// The 64 most frequent colours of the whole photo.
void BM_MostFrequentColours(benchmark::State& state) {
    const qav::Picture& picture = photo();
    const std::atomic<bool> stop = false;
    for (auto _ : state) {
        auto colours = qav::mostFrequentColours(picture, {0, picture.width(), 0, picture.height()}, 64, stop);
        benchmark::DoNotOptimize(colours.data());
    }
}

// The program's invert rule, which brings its own loop over 24-bit rows.
void BM_InvertThroughFrame(benchmark::State& state) {
    runThroughFrame(state, qav::FilterRule<qav::invertColour, qav::invertRow>());
}

// The reference: a plain loop over the bytes and a memcpy undo copy.
void BM_PlainInvertLoopWithUndo(benchmark::State& state) {
    const qav::Picture& source = pictureOf(state);
    qav::Picture picture = source, undo = source;
    for (auto _ : state) {
        qavbench::plainInvertWithUndo(picture, undo);
        benchmark::ClobberMemory();
    }
}

// The rows walked in order for every pixel, as a plain C loop would, with the undo copy.
void BM_PlainFirstMatchLoopWithUndo(benchmark::State& state) {
    struct Row {
        bool other;
        std::uint32_t source;
        Colour target;
    };
    std::vector<Row> rows;
    const qav::ColorChangeTable table = sixteenRows();
    for (int k = 0; k < 16; ++k) {
        const auto& row = table.rows[std::size_t(k)];
        auto source = qav::parseColourText(row.source), target = qav::parseColourText(row.target);
        rows.push_back({k == 15, source.value_or(0), Colour(*target & 0xFFFFFF)});
    }
    const qav::Picture& source = pictureOf(state);
    qav::Picture picture = source, undo = source;
    for (auto _ : state) {
        std::memcpy(undo.row(0), picture.row(0), picture.byteCount());
        for (int y = 0; y < picture.height(); ++y) {
            std::uint8_t* p = picture.row(y);
            for (int x = 0; x < picture.width(); ++x, p += 3) {
                const std::uint32_t c = std::uint32_t(p[2] | p[1] << 8 | p[0] << 16);
                for (const Row& row : rows)
                    if (row.other || row.source == c) {
                        p[0] = std::uint8_t(row.target >> 16), p[1] = std::uint8_t(row.target >> 8);
                        p[2] = std::uint8_t(row.target);
                        break;
                    }
            }
        }
        benchmark::ClobberMemory();
        state.PauseTiming();
        picture = source;
        state.ResumeTiming();
    }
}

// Arg 0: the photo; arg 1: the flat picture; arg 2: sources mixed at random.
BENCHMARK(BM_ColorChange16Rows)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorChange16RowsTolerance8)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewAfterOneEdit)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountAllRows)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MostFrequentColours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InvertThroughFrame)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainInvertLoopWithUndo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFirstMatchLoopWithUndo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
