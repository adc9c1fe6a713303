#include "colorchange/color_change.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "colorchange/table_survey.h"
#include "image/operation.h"
#include "test_host.h"
#include "test_pictures.h"

namespace {

using qav::Colour;
using qav::PixelFormat;

constexpr Colour kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF, kBlack = 0;

using qavtest::TestHost;

struct RowSpec {
    int number;  // 1..16
    const char* source;
    const char* target;
    bool enabled = true;
};

// Rows not given are disabled but would turn red into ABCDEF, so a run that applied them shows it.
qav::ColorChangeTable tableWith(const std::vector<RowSpec>& rows) {
    qav::ColorChangeTable table;
    table.title = "title";
    for (auto& row : table.rows) row = {"0000FF", "ABCDEF", false};
    for (const RowSpec& r : rows) table.rows[std::size_t(r.number - 1)] = {r.source, r.target, r.enabled};
    return table;
}

std::vector<Colour> pixelsOf(const qav::Picture& p) {
    std::vector<Colour> out;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) out.push_back(p.read(x, y));
    return out;
}

qav::Picture filled(int width, int height, Colour colour) {
    qav::Picture p(width, height, PixelFormat::Bit24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.write(x, y, colour);
    return p;
}

std::vector<RowSpec> fifteenRowsLastMatchesWhite() {
    static const char* sources[] = {"000001", "000002", "000003", "000004", "000005", "000006", "000007",
                                    "000008", "000009", "00000A", "00000B", "00000C", "00000D", "00000E"};
    std::vector<RowSpec> rows;
    for (int k = 1; k <= 14; ++k) rows.push_back({k, sources[k - 1], "000000"});
    rows.push_back({15, "FFFFFF", "0000FF"});
    return rows;
}

struct ChangeCase {
    const char* name;
    std::vector<RowSpec> rows;
    std::vector<Colour> top;     // the picture's two rows after the run; each starts as
    std::vector<Colour> bottom;  // red, green, blue, white, black; empty: same as top
    int tool = qav::kToolHand;
    PixelFormat format = PixelFormat::Bit24;
};

TEST(ColorChange, PixelRuleThroughTheFrame) {
    const std::vector<ChangeCase> cases = {
        {"chains do not run on",
         {{1, "0000FF", "00FF00"}, {2, "00FF00", "FF0000"}},
         {kGreen, kBlue, kBlue, kWhite, kBlack},
         {}},
        {"first match wins",
         {{1, "0000FF", "00FF00"}, {2, "00FF00", "FF0000"}, {3, "0000FF", "FFFFFF"}},
         {kGreen, kBlue, kBlue, kWhite, kBlack},
         {}},
        {"disabled row is skipped, a later row of the same source applies",
         {{1, "0000FF", "00FF00", false}, {2, "0000FF", "FF0000"}},
         {kBlue, kGreen, kBlue, kWhite, kBlack},
         {}},
        {"no row enabled", {}, {kRed, kGreen, kBlue, kWhite, kBlack}, {}},
        {"OTHER only", {{16, "", "000000"}}, {kBlack, kBlack, kBlack, kBlack, kBlack}, {}},
        {"OTHER with a same-colour row",
         {{1, "FFFFFF", "FFFFFF"}, {16, "", "123456"}},
         {0x123456, 0x123456, 0x123456, kWhite, 0x123456},
         {}},
        {"ff is red", {{1, "ff", "ff0000"}}, {kBlue, kGreen, kBlue, kWhite, kBlack}, {}},
        {"FFFFFFFF matches nothing, FFFFFF matches white",
         {{1, "FFFFFFFF", "0000FF"}, {2, "FFFFFF", "000000"}},
         {kRed, kGreen, kBlue, kBlack, kBlack},
         {}},
        {"a text without a number disables its row",
         {{1, "", "FFFFFF"},
          {2, "0000FF", "zz"},
          {3, "#00FF00", "000000"},
          {4, "0000FF", "FF0000"},
          {16, "", "#123456"}},
         {kBlue, kGreen, kBlue, kWhite, kBlack},
         {}},
        {"a number beyond 32 bits disables its row",
         {{1, "1000000FF", "000000"}, {2, "0000FF", "100000000"}, {3, "0000FF", "FF0000"}},
         {kBlue, kGreen, kBlue, kWhite, kBlack},
         {}},
        {"a target beyond 24 bits paints its low 24 bits",
         {{1, "0000FF", "FF00FF00"}, {2, "00FF00", "-1"}},
         {kGreen, kWhite, kBlue, kWhite, kBlack},
         {}},
        {"fifteen rows, the last one matching", fifteenRowsLastMatchesWhite(), {kRed, kGreen, kBlue, kRed, kBlack}, {}},
        {"box keeps the pixels outside it",
         {{16, "", "000000"}},
         {kRed, kGreen, kBlue, kWhite, kBlack},
         {kRed, kBlack, kBlack, kWhite, kBlack},
         qav::kToolBox},
        // 15 bits hold red as F8: a source matches the value read, not the value once written.
        {"the source is compared with the value read",
         {{1, "0000FF", "000000"}, {2, "0000F8", "00FF00"}},
         {0x00F800, 0x00F800, 0xF80000, 0xF8F8F8, kBlack},
         {},
         qav::kToolHand,
         PixelFormat::Bit15},
    };
    const std::vector<Colour> startRow = {kRed, kGreen, kBlue, kWhite, kBlack};
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestHost host;
        host.picture = qav::Picture(5, 2, c.format);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 5; ++x) host.picture.write(x, y, startRow[std::size_t(x)]);
        const qav::Picture before = host.picture;
        // At 100 %, the box from display (3, 2) to (1, 1) covers columns 1-2 of row 1.
        qav::OperationRegion region = qav::chooseRegion(c.tool, 3, 2, 1, 1, 100, host.picture);

        qav::runColorChange(host, region, tableWith(c.rows));

        std::vector<Colour> expected = c.top;
        const auto& bottom = c.bottom.empty() ? c.top : c.bottom;
        expected.insert(expected.end(), bottom.begin(), bottom.end());
        EXPECT_EQ(pixelsOf(host.picture), expected);
        EXPECT_TRUE(host.undo.sameAs(before));
        EXPECT_EQ(host.status, "ColorChange Complete!");
    }
}

// The rule's compact lookup must give exactly what the plain first-match walk over the rows gives.
TEST(ColorChange, RuleAgreesWithFirstMatchWalk) {
    // 000001, 002003 and 004005 share one slot of the rule's table.
    const char* texts[] = {"0000FF", "00ff00",    "FF0000",   "FFFFFF",    "0",      "",       "zz",     "FFFFFFFF",
                           "-1",     "1000000FF", "0x00FF00", " ff0000 x", "123456", "000001", "002003", "004005"};
    const Colour colours[] = {kRed, kGreen, kBlue, kWhite, kBlack, 0x123456, 0x654321, 0x000001, 0x002003, 0x004005};
    auto firstMatch = [](const qav::ColorChangeTable& table, Colour c) -> Colour {
        for (int k = 0; k < 16; ++k) {
            const auto& row = table.rows[std::size_t(k)];
            auto source = qav::parseColourText(row.source), target = qav::parseColourText(row.target);
            if (!row.enabled || !target || (k < 15 && !source)) continue;
            if (k == 15 || *source == std::uint32_t(c)) return Colour(*target & 0xFFFFFF);
        }
        return c;
    };
    std::mt19937 random(12345);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    for (int round = 0; round < 3000; ++round) {
        qav::ColorChangeTable table;
        for (auto& row : table.rows) row = {texts[pick(16)], texts[pick(16)], pick(3) != 0};
        table.rows[15].enabled = pick(4) == 0;
        qav::ColorChangeRule rule(table);
        for (Colour c : colours) ASSERT_EQ(rule(c), firstMatch(table, c)) << "round " << round << " colour " << c;
        // The loop over 24-bit rows gives the same, pixel by pixel, on a part of a row of any length
        // (it takes eight pixels at a time where it can).
        const int width = 1 + pick(100), x0 = pick(width), x1 = x0 + pick(width - x0 + 1);
        qav::Picture row(width, 1, PixelFormat::Bit24);
        // Half the rows repeat a run of eight pixels, as a flat or patterned area does.
        const bool repeats = pick(2) == 0;
        for (int x = 0; x < width; ++x)
            row.write(x, 0, repeats && x >= 8 ? row.read(x - 8, 0) : colours[pick(int(std::size(colours)))]);
        const qav::Picture before = row;
        rule.applyToBit24Row(row.row(0), x0, x1);
        for (int x = 0; x < width; ++x) {
            const Colour c = before.read(x, 0);
            ASSERT_EQ(row.read(x, 0), x >= x0 && x < x1 ? firstMatch(table, c) : c) << "round " << round << " x " << x;
        }
    }
}

// A lone source among other colours is found wherever it stands, also among colours made of the
// sources' own bytes (which pass a test that looks at one byte at a time).
TEST(ColorChange, LoneSourceAnywhereInARow) {
    const Colour nearMiss = 0x124356;  // blue of the first source, green of the second, red of the first
    for (bool other : {false, true}) {
        std::vector<RowSpec> rows = {{1, "123456", "000000"}, {2, "654321", "FFFFFF"}};
        if (other) rows.push_back({16, "", "00FF00"});
        const qav::ColorChangeRule rule(tableWith(rows));
        for (Colour background : {Colour(0x808080), nearMiss}) {
            for (int at = 0; at < 70; ++at) {
                qav::Picture row = filled(70, 1, background);
                row.write(at, 0, 0x654321);
                rule.applyToBit24Row(row.row(0), 0, 70);
                for (int x = 0; x < 70; ++x)
                    ASSERT_EQ(row.read(x, 0), x == at ? kWhite
                                              : other ? kGreen
                                                      : background)
                        << "source at " << at << ", x " << x << ", background " << background;
            }
        }
    }
}

// The change through the frame (as the window and the batch program run it), the counts per row and
// the preview of a view at 1:1 all give what a plain loop over the table's rows gives, pixel by
// pixel, tolerance included, on every pixel format; palette pictures match on the colour read.
TEST(ColorChange, EveryUseOfTheRuleAgreesWithAPlainLoop) {
    struct Case {
        const char* name;
        qav::Picture picture;
    };
    const qav::ChannelMasks masks565{0xF800, 0x07E0, 0x001F}, masks32{0x3FF00000, 0x000FFC00, 0x000003FF};
    const std::vector<Colour> eight = {kBlack, kWhite, kRed, kGreen, kBlue, 0x808080, 0x123456, 0x0000F8};
    std::vector<Case> cases = {
        {"Device", qavtest::patterned(70, 5, PixelFormat::Device)},
        {"1bit", qavtest::patterned(70, 5, PixelFormat::Bit1, {kBlack, kWhite})},
        {"4bit", qavtest::patterned(70, 5, PixelFormat::Bit4, qavtest::greyPalette(16))},
        {"8bit", qavtest::patterned(70, 5, PixelFormat::Bit8, eight)},
        {"15bit", qavtest::patterned(70, 5, PixelFormat::Bit15)},
        {"16bit", qavtest::patterned(70, 5, PixelFormat::Bit16)},
        {"24bit", qavtest::patterned(70, 5, PixelFormat::Bit24)},
        {"32bit", qavtest::patterned(70, 5, PixelFormat::Bit32)},
        {"Custom16", qavtest::patterned(70, 5, PixelFormat::Custom, {}, masks565, 16)},
        {"Custom32", qavtest::patterned(70, 5, PixelFormat::Custom, {}, masks32, 32)},
    };
    // A flat run of one colour, as the 24-bit loops meet in a real picture.
    for (Case& c : cases)
        for (int x = 10; x < 60; ++x) c.picture.write(x, 2, c.picture.read(5, 1));
    // The plain loop: the first enabled row whose texts give colours and whose source lies within the
    // tolerance in each channel; row 16 takes the rest.
    const auto plainRow = [](const qav::ColorChangeTable& table, int tolerance, Colour c) {
        for (int k = 0; k < 16; ++k) {
            const auto& row = table.rows[std::size_t(k)];
            auto source = qav::parseColourText(row.source), target = qav::parseColourText(row.target);
            if (!row.enabled || !target) continue;
            if (k == 15) return 16;
            if (!source || *source > 0xFFFFFF) continue;
            const auto near = [&](int shift) {
                return std::abs(int(*source >> shift & 0xFF) - (c >> shift & 0xFF)) <= tolerance;
            };
            if (near(0) && near(8) && near(16)) return k + 1;
        }
        return 0;
    };
    std::mt19937 random(2024);
    for (const Case& c : cases) {
        for (int tolerance : {0, 1, 8, 60, 255}) {
            for (int round = 0; round < 12; ++round) {
                // Sources read from the picture (some a little off), some texts that give no colour.
                qav::ColorChangeTable table;
                for (int k = 0; k < 16; ++k) {
                    const Colour seen = c.picture.read(int(random() % 70), int(random() % 5));
                    const Colour off = Colour(std::uint32_t(seen) ^ (random() % 4 == 0 ? 0x030503u : 0u));
                    const char* odd[] = {"zz", "", "FFFFFFFF"};
                    table.rows[std::size_t(k)] = {
                        random() % 8 == 0 ? odd[random() % 3] : qav::colourText(off),
                        random() % 12 == 0 ? "#1" : qav::colourText(Colour(random() & 0xFFFFFF)), random() % 4 != 0};
                }
                table.rows[15].enabled = round % 2 == 0;
                const qav::OperationRegion region =
                    round % 3 == 0 ? qav::OperationRegion{-3, 80, -1, 9} : qav::OperationRegion{3, 61, 1, 4};
                SCOPED_TRACE(std::string(c.name) + " tolerance " + std::to_string(tolerance) + " round " +
                             std::to_string(round));

                qav::Picture expected = c.picture;
                qav::RowCounts expectedCounts{};
                for (int y = std::max(region.YStart, 0); y < std::min(region.YEnd, 5); ++y)
                    for (int x = std::max(region.XStart, 0); x < std::min(region.XEnd, 70); ++x) {
                        const int row = plainRow(table, tolerance, c.picture.read(x, y));
                        ++expectedCounts[std::size_t(row)];
                        if (row)
                            expected.write(
                                x, y,
                                Colour(*qav::parseColourText(table.rows[std::size_t(row - 1)].target) & 0xFFFFFF));
                    }

                TestHost host;
                host.picture = c.picture;
                qav::runColorChange(host, region, table, tolerance);
                ASSERT_TRUE(host.picture.sameAs(expected));

                qav::ColorChangeRule rule(table, tolerance);
                ASSERT_EQ(qav::countRows(c.picture, region, rule), expectedCounts);

                rule.storeTargetsAs(c.picture);
                std::vector<std::uint32_t> shown(70 * 5);
                const qav::Rect whole{0, 0, 70, 5};
                qav::sampleChanged(c.picture, region, rule, whole, whole, whole, shown.data(), 70);
                for (int y = 0; y < 5; ++y)
                    for (int x = 0; x < 70; ++x)
                        ASSERT_EQ(shown[std::size_t(y * 70 + x)], qav::opaquePixel(expected.read(x, y)))
                            << "preview at " << x << "," << y;
            }
        }
    }
}

// The preview of a zoomed view changes exactly the screen pixels that show the region's pixels.
TEST(ColorChange, PreviewFollowsTheRegionAtAnyZoom) {
    const qav::Picture picture = filled(10, 6, kRed);
    const qav::ColorChangeRule rule(tableWith({{1, "0000FF", "00FF00"}}));
    const qav::OperationRegion region{2, 5, 1, 3};
    for (int zoom : {25, 100, 300}) {
        const std::int64_t w = 10 * zoom / 100, h = 6 * zoom / 100;
        // The view's area from its second pixel, as a partial repaint asks for it.
        const qav::Rect whole{0, 0, 10, 6}, dest{0, 0, w, h}, area{1, 1, w, h};
        std::vector<std::uint32_t> out(std::size_t((w - 1) * (h - 1)));
        qav::sampleChanged(picture, region, rule, whole, dest, area, out.data(), w - 1);
        for (std::int64_t y = 1; y < h; ++y)
            for (std::int64_t x = 1; x < w; ++x) {
                const int px = qav::stretchSourceIndex(x, 0, w, 0, 10, 10),
                          py = qav::stretchSourceIndex(y, 0, h, 0, 6, 6);
                const bool inRegion = px >= 2 && px < 5 && py >= 1 && py < 3;
                ASSERT_EQ(out[std::size_t((y - 1) * (w - 1) + x - 1)], qav::opaquePixel(inRegion ? kGreen : kRed))
                    << "zoom " << zoom << " at " << x << "," << y;
            }
    }
}

TEST(ColorChange, MostFrequentColoursOfTheRegion) {
    qav::Picture p = filled(10, 4, kWhite);            // 40 white
    for (int x = 0; x < 6; ++x) p.write(x, 0, kRed);   // 6 red
    for (int x = 0; x < 6; ++x) p.write(x, 1, kBlue);  // 6 blue: as many as red, higher value
    p.write(9, 3, 0x123456);                           // a colour whose channels differ in every digit
    std::atomic<bool> stop = false;
    using CC = qav::ColourCount;
    EXPECT_EQ(qav::mostFrequentColours(p, {0, 10, 0, 4}, 64, stop),
              (std::vector<CC>{{kWhite, 27}, {kRed, 6}, {kBlue, 6}, {0x123456, 1}}));
    EXPECT_EQ(qav::mostFrequentColours(p, {0, 10, 0, 4}, 2, stop), (std::vector<CC>{{kWhite, 27}, {kRed, 6}}));
    // A box reaching beyond the picture counts only the pixels inside.
    EXPECT_EQ(qav::mostFrequentColours(p, {8, 20, 2, 9}, 64, stop), (std::vector<CC>{{kWhite, 3}, {0x123456, 1}}));
    EXPECT_TRUE(qav::mostFrequentColours(p, {5, 5, 0, 4}, 64, stop).empty());
    // Counts beyond a counter's 16 bits go on.
    const qav::Picture big = filled(300, 300, 0x0A0B0C);
    EXPECT_EQ(qav::mostFrequentColours(big, {0, 300, 0, 300}, 64, stop), (std::vector<CC>{{0x0A0B0C, 90000}}));
    // A palette picture gives the colours read.
    const qav::Picture grey = qavtest::patterned(3, 1, PixelFormat::Bit8, {0x0A0A0A, 0x0B0B0B});
    EXPECT_EQ(qav::mostFrequentColours(grey, {0, 3, 0, 1}, 64, stop).size(), 2u);
    stop = true;
    EXPECT_TRUE(qav::mostFrequentColours(p, {0, 10, 0, 4}, 64, stop).empty());
}

TEST(ColorChange, StopHalfwayThenUndo) {
    TestHost host;
    host.picture = qavtest::patterned(3, 100, PixelFormat::Bit24);
    const qav::Picture before = host.picture;
    host.onMessages = [&](int row) {
        if (row == 41) host.runningFlag = false;  // Stop pressed while row 40 was being changed
    };
    qav::runColorChange(host, {0, 3, 0, 100}, tableWith({{16, "", "000000"}}));

    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 3; ++x)
            ASSERT_EQ(host.picture.read(x, y), y <= 40 ? kBlack : before.read(x, y)) << x << "," << y;
    EXPECT_EQ(host.status, "ColorChange Complete!");
    host.picture = host.undo;
    EXPECT_TRUE(host.picture.sameAs(before));
}

// A second change started while the first one processes messages runs to its end with the table as
// it is then; the first one goes on with its own table, and survives the picture being replaced.
TEST(ColorChange, NestedRunAndReplacedPicture) {
    TestHost host;
    host.picture = filled(4, 8, kBlack);
    qav::ColorChangeTable table = tableWith({{1, "000000", "0000FF"}});
    bool inNested = false;
    qav::Picture atRow5, nestedUndo;
    host.onMessages = [&](int row) {
        if (inNested) return;
        if (row == 2) {
            inNested = true;
            table.rows[0] = {"0000FF", "00FF00", true};
            qav::runColorChange(host, {0, 4, 0, 8}, table);
            nestedUndo = host.undo;
            inNested = false;
        } else if (row == 5) {
            atRow5 = host.picture;
            host.picture = filled(2, 6, kBlack);  // frees the rows the run was working on
        }
    };
    qav::runColorChange(host, {0, 4, 0, 8}, table);

    auto rowsOf = [](const qav::Picture& p, std::vector<Colour> rowColours) {
        std::vector<Colour> out;
        for (Colour c : rowColours) out.insert(out.end(), std::size_t(p.width()), c);
        return out;
    };
    EXPECT_EQ(pixelsOf(nestedUndo), rowsOf(nestedUndo, {kRed, kRed, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack}));
    EXPECT_EQ(pixelsOf(atRow5), rowsOf(atRow5, {kGreen, kGreen, kRed, kRed, kRed, kBlack, kBlack, kBlack}));
    EXPECT_EQ(pixelsOf(host.picture), rowsOf(host.picture, {kBlack, kBlack, kBlack, kBlack, kBlack, kRed}));
    EXPECT_EQ(host.status, "ColorChange Complete!");
}

TEST(ColorChange, ParseColourText) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> value;
    };
    const Case cases[] = {
        {"0000FF", 0xFF},
        {"ff", 0xFF},
        {"00ff00", 0xFF00},
        {"00FF00 word", 0xFF00},
        {" \t\r\n\v\f12", 0x12},
        {"0x1A", 0x1A},
        {"0X1a", 0x1A},
        {"+fF", 0xFF},
        {"-1", 0xFFFFFFFF},
        {"-FFFFFFFF", 1},
        {"-0", 0},
        {"FFFFFFFF", 0xFFFFFFFF},
        {"0000000000FFFFFFFF", 0xFFFFFFFF},
        {"0x", 0},  // the 0 before an x without digits is the number
        {"0xg", 0},
        {"0x0x1", 0},
        {"12G4", 0x12},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"#FF", std::nullopt},
        {"G1", std::nullopt},
        {"x1", std::nullopt},
        {"-", std::nullopt},
        {"- 1", std::nullopt},
        {"+-1", std::nullopt},
        {"100000000", std::nullopt},
        {"1FFFFFFFF", std::nullopt},
        {"-100000000", std::nullopt},
        {"\xFF\x41", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(qav::parseColourText(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
