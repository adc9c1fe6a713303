/*
 * Tests the picture adjustments: grey and invert filters, level and brightness/contrast,
 * colour-depth reduction and trimming. Most tests compare a fast path with a plain one: 24-bit
 * byte loops against colour rules, fast palette lookups against Picture::nearestIndex, and
 * whole-picture conversion against pixel-by-pixel writes. The rest check tables of inputs against
 * expected outputs. Commands run against a TestHost, whose picture, status text, undo copy and
 * undo count are inspected after the run.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <random>
#include <set>

#include "adjust/depth.h"
#include "adjust/filters.h"
#include "adjust/level.h"
#include "adjust/trimming.h"
#include "image/error.h"
#include "memory_limit.h"
#include "photo.h"
#include "test_host.h"
#include "test_pictures.h"

using namespace qav;

namespace {

using qavtest::TestHost;

// Each row gives an input with its equal-weight grey, weighted grey and inverse. The expected
// greys match truncation: 255/3 = 85, and the weighted pure primaries give 255 × 0.30 = 76.5 → 76,
// 150 for green and 28 for blue. (1, 1, 0) gives 2/3 → 0 both ways.
TEST(Filters, ChannelRules) {
    struct Case {
        Colour in, equal, weighted, inverted;
    };
    const Case cases[] = {
        {rgb(255, 0, 0), rgb(85, 85, 85), rgb(76, 76, 76), rgb(0, 255, 255)},
        {rgb(0, 255, 0), rgb(85, 85, 85), rgb(150, 150, 150), rgb(255, 0, 255)},
        {rgb(0, 0, 255), rgb(85, 85, 85), rgb(28, 28, 28), rgb(255, 255, 0)},
        {rgb(1, 1, 0), rgb(0, 0, 0), rgb(0, 0, 0), rgb(254, 254, 255)},
        {rgb(255, 255, 255), rgb(255, 255, 255), rgb(255, 255, 255), rgb(0, 0, 0)},
        {rgb(0, 0, 0), rgb(0, 0, 0), rgb(0, 0, 0), rgb(255, 255, 255)},
        {rgb(128, 128, 128), rgb(128, 128, 128), rgb(128, 128, 128), rgb(127, 127, 127)},
    };
    // Besides the table, inverting twice must return the input, and each grey rule must leave its
    // own output unchanged.
    for (const Case& c : cases) {
        EXPECT_EQ(grayEqualWeights(c.in), c.equal) << std::hex << c.in;
        EXPECT_EQ(grayWeighted(c.in), c.weighted) << std::hex << c.in;
        EXPECT_EQ(invertColour(c.in), c.inverted) << std::hex << c.in;
        EXPECT_EQ(invertColour(invertColour(c.in)), c.in);
        EXPECT_EQ(grayEqualWeights(c.equal), c.equal) << "a grey stays";
        EXPECT_EQ(grayWeighted(c.weighted), c.weighted) << "a grey stays";
    }
}

// The box is given by two corners at 200% zoom, once in each order. Halving 31, 21 and 10 gives x
// 5 to 15 and y 5 to 10 in picture pixels, the same box trimGeometry reports for these corners.
TEST(Filters, ReversedBoxChangesTheSamePixelsAndCompletes) {
    const Picture start = qavtest::patterned(40, 30, PixelFormat::Bit24);
    Picture results[2];
    const int boxes[2][4] = {{31, 21, 10, 10}, {10, 10, 31, 21}};
    for (int i = 0; i < 2; ++i) {
        TestHost host;
        host.picture = start;
        const auto* b = boxes[i];
        runFilter(host, chooseRegion(kToolBox, b[0], b[1], b[2], b[3], 200, host.picture), Filter::Gray30r59g11b);
        // Each run must report completion with the filter's name and store exactly one undo copy.
        EXPECT_EQ(host.status, "Gray30r59g11b Complete!");
        EXPECT_EQ(host.undoCount, 1);
        results[i] = host.picture;
    }
    // Swapping the corners must change nothing in the result.
    EXPECT_TRUE(results[0].sameAs(results[1]));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            // The box's right and bottom edges are exclusive.
            bool inside = x >= 5 && x < 15 && y >= 5 && y < 10;
            Colour before = start.read(x, y);
            EXPECT_EQ(results[0].read(x, y), inside ? grayWeighted(before) : before) << x << "," << y;
        }
}

// 24-bit rows go through each command's own byte loop, other layouts through its colour rule: both
// give the same pixels, inside the box only.
TEST(Filters, TwentyFourBitRowsMatchTheColourRule) {
    using Command = std::function<void(TestHost&, const OperationRegion&)>;
    // Three filters and the level command in both modes: the first uses limits 30 and 200, and the
    // second uses brightness -3 and contrast 4.
    const Command commands[] = {
        [](TestHost& h, const OperationRegion& r) { runFilter(h, r, Filter::Gray1r1g1b); },
        [](TestHost& h, const OperationRegion& r) { runFilter(h, r, Filter::Gray30r59g11b); },
        [](TestHost& h, const OperationRegion& r) { runFilter(h, r, Filter::Invert); },
        [](TestHost& h, const OperationRegion& r) {
            runLevel(h, r, {true, 30, 200, 0, 0});
        },
        [](TestHost& h, const OperationRegion& r) {
            runLevel(h, r, {false, 0, 255, -3, 4});
        },
    };
    // The odd width makes a 24-bit row 123 bytes, not a multiple of four.
    const Picture start = qavtest::patterned(41, 30, PixelFormat::Bit24);
    // The box stops short of the picture's edges, so the loop below has pixels outside it to
    // check.
    const OperationRegion box{3, 38, 2, 29};
    for (std::size_t i = 0; i < std::size(commands); ++i) {
        TestHost bytes, colours;
        bytes.picture = start;
        // The 32-bit copy takes each command's colour-rule path, while the 24-bit original takes
        // its byte loop.
        colours.picture = convertPicture(start, PixelFormat::Bit32);
        commands[i](bytes, box);
        commands[i](colours, box);
        for (int y = 0; y < start.height(); ++y)
            for (int x = 0; x < start.width(); ++x) {
                // ASSERT stops at the first differing pixel instead of reporting thousands.
                ASSERT_EQ(bytes.picture.read(x, y), colours.picture.read(x, y)) << i << ": " << x << "," << y;
                if (x < box.XStart || x >= box.XEnd || y < box.YStart || y >= box.YEnd) {
                    ASSERT_EQ(bytes.picture.read(x, y), start.read(x, y)) << i << ": " << x << "," << y;
                }
            }
    }
}

// --- colour depth ---

// Every 11th value of each channel, 20000 random colours and the places where ties lie: the fast
// mapping against the plain search.
std::vector<Colour> sampleColours() {
    // The grid steps 0, 11 … 253 give 24 values per channel, so 24³ = 13824 colours.
    std::vector<Colour> colours;
    for (int r = 0; r < 256; r += 11)
        for (int g = 0; g < 256; g += 11)
            for (int b = 0; b < 256; b += 11) colours.push_back(rgb(r, g, b));
    // The fixed seed makes a failing colour repeat from run to run.
    std::mt19937 random(7);
    // The mask keeps the low 24 bits, one byte per channel.
    for (int i = 0; i < 20000; ++i) colours.push_back(Colour(random() & 0xFFFFFF));
    for (int v = 0; v < 256; ++v) colours.push_back(Colour(v * 0x010101));  // every grey, where ties hide
    // Every value of one channel beside the palettes' levels and their midpoints in the other two.
    for (int v = 0; v < 256; ++v)
        for (int a : {0, 25, 51, 64, 128, 160, 192, 224, 255})
            for (int b : {0, 64, 96, 128, 192, 255}) {
                // Each channel in turn takes every value while the other two sit on the listed
                // levels: 256 × 9 × 6 × 3 = 41472 colours.
                colours.push_back(rgb(v, a, b));
                colours.push_back(rgb(a, v, b));
                colours.push_back(rgb(a, b, v));
            }
    return colours;
}

// One-pixel pictures holding each palette supply Picture::nearestIndex as the plain search that
// the fast lookups must equal for every sample colour.
TEST(Depth, FastNearestColourIsTheExactNearest) {
    Picture halftone(1, 1, PixelFormat::Bit8, halftonePalette());
    Picture standard(1, 1, PixelFormat::Bit4, standardPalette16());
    for (Colour c : sampleColours()) {
        ASSERT_EQ(nearestHalftoneIndex(c), halftone.nearestIndex(c)) << std::hex << c;
        ASSERT_EQ(nearestStandardIndex(c), standard.nearestIndex(c)) << std::hex << c;
    }
    // The halftone palette must have 256 entries, all different, or ties between equal entries
    // would make the index comparison ambiguous.
    EXPECT_EQ(halftonePalette().size(), 256u);
    EXPECT_EQ(std::set<Colour>(halftonePalette().begin(), halftonePalette().end()).size(), 256u);
    // Equally near entries: the lower index wins; (64, 0, 0) lies halfway between black and maroon.
    EXPECT_EQ(nearestStandardIndex(rgb(64, 0, 0)), 0);
    // One step past the midpoint, maroon (index 1) is strictly nearer.
    EXPECT_EQ(nearestStandardIndex(rgb(65, 0, 0)), 1);
}

// Each case writes one colour into the middle of a 3 × 1 picture, converts it and reads it back.
// At 15 and 16 bits the expected values drop low bits: 255 → 248, green 131 → 128 and blue 7 → 0.
TEST(Depth, EachFormatHoldsTheNearestColour) {
    struct Case {
        PixelFormat format;
        Colour in, held;
    };
    const Case cases[] = {
        {PixelFormat::Bit16, rgb(255, 131, 7), rgb(248, 128, 0)},
        {PixelFormat::Bit15, rgb(255, 131, 7), rgb(248, 128, 0)},
        {PixelFormat::Bit8, rgb(250, 60, 130), rgb(255, 51, 153)},
        {PixelFormat::Bit8, rgb(70, 70, 72), rgb(68, 68, 68)},  // a grey of the forty
        {PixelFormat::Bit4, rgb(200, 10, 20), rgb(255, 0, 0)},
        {PixelFormat::Bit4, rgb(180, 180, 190), rgb(192, 192, 192)},
        {PixelFormat::Bit1, rgb(128, 128, 127), rgb(255, 255, 255)},  // sum 383: white is nearer
        {PixelFormat::Bit1, rgb(128, 127, 127), rgb(0, 0, 0)},        // sum 382: black is nearer
        {PixelFormat::Bit24, rgb(1, 2, 3), rgb(1, 2, 3)},
    };
    for (const Case& c : cases) {
        Picture p(3, 1, PixelFormat::Bit24);
        p.write(1, 0, c.in);
        convertDepth(p, c.format);
        EXPECT_EQ(p.format(), c.format);
        EXPECT_EQ(p.width(), 3);
        EXPECT_EQ(p.read(1, 0), c.held) << int(c.format);
        // The black neighbours must stay black, which catches writes that spill into the next
        // pixel.
        EXPECT_EQ(p.read(0, 0), 0);
        EXPECT_EQ(p.read(2, 0), 0);
    }
}

// Each reduced depth is checked three ways: widening back to 24 bits keeps the reduced colours, a
// single pixel write into a picture with the same palette picks the same colour, and reducing the
// widened copy again changes nothing.
TEST(Depth, RoundTripKeepsTheReducedColoursAndWritesAgree) {
    Picture p = qavtest::photoLike(61, 37);  // an odd width: the 4-bit rows end in half a byte
    for (PixelFormat f : {PixelFormat::Bit8, PixelFormat::Bit4, PixelFormat::Bit1}) {
        Picture reduced = p;
        convertDepth(reduced, f);
        Picture back = reduced;
        convertDepth(back, PixelFormat::Bit24);
        // The fresh picture takes the reduced picture's palette, so both choose among the same
        // entries.
        Picture written(p.width(), p.height(), f,
                        std::vector<Colour>(reduced.palette().begin(), reduced.palette().end()));
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width(); ++x) {
                ASSERT_EQ(back.read(x, y), reduced.read(x, y));
                written.write(x, y, p.read(x, y));  // the pixel write chooses the same colour
                ASSERT_EQ(written.read(x, y), reduced.read(x, y)) << int(f) << " at " << x << "," << y;
            }
        Picture again = back;
        convertDepth(again, f);
        convertDepth(again, PixelFormat::Bit24);
        EXPECT_TRUE(again.sameAs(back)) << "reduced colours stay";
    }
}

// From every layout to every reduced one: the same pixels as writing each colour into a fresh picture,
// and the bytes after a row's last pixel zero (they reach saved files).
TEST(Depth, EveryLayoutConvertsLikePixelWrites) {
    // The sources cover 24-bit, 8-bit halftone, 16-bit, 32-bit, 4-bit and 1-bit layouts at an odd
    // width of 13.
    const std::vector<Picture> sources = {qavtest::photoLike(13, 5),
                                          qavtest::patterned(13, 5, PixelFormat::Bit8, halftonePalette()),
                                          qavtest::patterned(13, 5, PixelFormat::Bit16),
                                          qavtest::patterned(13, 5, PixelFormat::Bit32),
                                          qavtest::patterned(13, 5, PixelFormat::Bit4, standardPalette16()),
                                          qavtest::patterned(13, 5, PixelFormat::Bit1, blackWhitePalette())};
    // Device stands for makeMonochrome's result rather than a convertDepth target.
    const PixelFormat targets[] = {PixelFormat::Bit24, PixelFormat::Bit16, PixelFormat::Bit15, PixelFormat::Bit8,
                                   PixelFormat::Bit4,  PixelFormat::Bit1,  PixelFormat::Device};
    for (const Picture& source : sources)
        for (PixelFormat target : targets) {
            Picture converted = source;
            if (target == PixelFormat::Device)
                makeMonochrome(converted);
            else
                convertDepth(converted, target);
            // makeMonochrome leaves a 1-bit picture in its own format, so there is no Device
            // picture to compare with.
            if (source.bitCount() == 1 && target == PixelFormat::Device) continue;  // left alone
            Picture written(13, 5, target, std::vector<Colour>(converted.palette().begin(), converted.palette().end()));
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 13; ++x) written.write(x, y, source.read(x, y));
            // Strides must match first, because the whole stride is compared below, padding
            // included.
            ASSERT_EQ(converted.stride(), written.stride());
            for (int y = 0; y < 5; ++y)
                ASSERT_TRUE(std::equal(converted.row(y), converted.row(y) + converted.stride(), written.row(y)))
                    << int(source.format()) << " -> " << int(target) << " row " << y;
        }
}

// Pictures with zero width or height must still take the target format and keep their size.
TEST(Depth, PicturesWithoutPixelsConvert) {
    for (auto [width, height] : {std::pair{0, 0}, std::pair{0, 5}, std::pair{5, 0}})
        for (PixelFormat target : {PixelFormat::Bit24, PixelFormat::Bit16, PixelFormat::Bit8, PixelFormat::Bit4,
                                   PixelFormat::Bit1, PixelFormat::Device}) {
            Picture p(width, height, PixelFormat::Bit32);
            if (target == PixelFormat::Device)
                makeMonochrome(p);
            else
                convertDepth(p, target);
            EXPECT_EQ(p.format(), target);
            EXPECT_EQ(p.width(), width);
            EXPECT_EQ(p.height(), height);
        }
}

// The callback must be called once per row, with the count done rising 1 to 5 and the total of 5
// rows, on both paths.
TEST(Depth, ProgressCountsEveryRow) {
    for (PixelFormat target : {PixelFormat::Bit8, PixelFormat::Device}) {
        Picture p = qavtest::photoLike(7, 5);
        std::vector<int> told;
        const DepthProgress progress = [&](int done, int rows) {
            EXPECT_EQ(rows, 5);
            told.push_back(done);
        };
        if (target == PixelFormat::Device)
            makeMonochrome(p, progress);
        else
            convertDepth(p, target, progress);
        EXPECT_EQ(told, (std::vector<int>{1, 2, 3, 4, 5}));
    }
}

// makeMonochrome keeps white only for exact (255, 255, 255), so 254 grey turns black. A 1-bit
// conversion picks the nearest colour instead and turns it white. makeMonochrome then leaves the
// 1-bit result as it is, and the empty picture passes through both calls untouched.
TEST(Depth, MonochromeKeepsOnlyExactWhiteAndLeavesOneBitAlone) {
    Picture grey(2, 1, PixelFormat::Bit24);
    grey.write(0, 0, rgb(254, 254, 254));
    grey.write(1, 0, rgb(255, 255, 255));
    Picture mono = grey;
    makeMonochrome(mono);
    EXPECT_EQ(mono.format(), PixelFormat::Device);
    EXPECT_EQ(mono.read(0, 0), rgb(0, 0, 0));
    EXPECT_EQ(mono.read(1, 0), rgb(255, 255, 255));
    Picture oneBit = grey;
    convertDepth(oneBit, PixelFormat::Bit1);
    EXPECT_EQ(oneBit.read(0, 0), rgb(255, 255, 255));
    Picture still = oneBit;
    makeMonochrome(still);
    EXPECT_EQ(still.format(), PixelFormat::Bit1);
    EXPECT_TRUE(still.sameAs(oneBit));
    Picture empty;
    makeMonochrome(empty);
    convertDepth(empty, PixelFormat::Bit8);
    EXPECT_TRUE(empty.empty());
}

#if !defined(__SANITIZE_ADDRESS__)
// Without memory for the new picture the conversion fails and the picture stays as it was.
TEST(Depth, OutOfMemoryLeavesThePictureWhole) {
    // 6000 × 4000 one-byte pixels are 24,000,000 bytes. At 24 bits the new picture needs
    // 72,000,000, more than the 32 MiB (33,554,432 bytes) the conversion is given below.
    Picture picture(6000, 4000, PixelFormat::Bit8, qavtest::greyPalette(256));  // 24 MB; 72 MB at 24 bits
    picture.write(5, 5, rgb(200, 200, 200));
    const Picture before = picture;
    // runsOutOfMemory must report that the conversion failed for lack of memory; the checks after
    // it require that nothing was changed.
    ASSERT_TRUE(qavtest::runsOutOfMemory(std::size_t(32) << 20, [&] { convertDepth(picture, PixelFormat::Bit24); }));
    EXPECT_EQ(picture.format(), PixelFormat::Bit8);
    EXPECT_TRUE(picture.sameAs(before));
}
#endif

// --- trimming ---

TEST(Trimming, GeometryOfTheBox) {
    // At 100% the box copies through unchanged: corners (10, 20) and (110, 70), size 100 × 50.
    EXPECT_EQ(trimGeometry(10, 20, 110, 70, 100), (TrimGeometry{10, 20, 110, 70, 100, 50}));
    // At 200% the corners are halved and put in order, giving x 5 to 15 and y 5 to 10 and an
    // output of 10 × 5 for either corner order.
    EXPECT_EQ(trimGeometry(31, 21, 10, 10, 200), (TrimGeometry{5, 5, 15, 10, 10, 5}));
    EXPECT_EQ(trimGeometry(10, 10, 31, 21, 200), (TrimGeometry{5, 5, 15, 10, 10, 5}));
    // At 150% the source box spans x and y 0 to 2, but the output is a single pixel.
    EXPECT_EQ(trimGeometry(1, 1, 3, 3, 150), (TrimGeometry{0, 0, 2, 2, 1, 1}));
    EXPECT_EQ(trimGeometry(0, 0, 0, 0, 100), (TrimGeometry{}));
    // The widest corners a typed box can have: no overflow.
    EXPECT_EQ(trimGeometry(INT_MIN, 0, INT_MAX, 0, 100).width, std::int64_t(UINT32_MAX));
}

TEST(Trimming, CopiesScalesAndFillsWhite) {
    const Picture p = qavtest::patterned(200, 100, PixelFormat::Bit24);
    // A 100 × 50 box at 100% must copy pixels one for one, offset by the box's corner.
    Picture t = trimmedPicture(p, trimGeometry(10, 20, 110, 70, 100));
    ASSERT_EQ(t.width(), 100);
    ASSERT_EQ(t.height(), 50);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_EQ(t.read(x, y), p.read(x + 10, y + 20));
    // The 2 × 2 source shrinks to one pixel, taken from the box's top-left pixel.
    Picture one = trimmedPicture(p, trimGeometry(1, 1, 3, 3, 150));  // 2 x 2 into 1 x 1
    ASSERT_EQ(one.width(), 1);
    EXPECT_EQ(one.read(0, 0), p.read(0, 0));
    // Beyond the picture on every side: white there, the picture's pixels inside.
    Picture wide = trimmedPicture(p, trimGeometry(-5, -5, 205, 105, 100));
    ASSERT_EQ(wide.width(), 210);
    EXPECT_EQ(wide.read(0, 0), rgb(255, 255, 255));
    EXPECT_EQ(wide.read(209, 50), rgb(255, 255, 255));
    EXPECT_EQ(wide.read(50, 109), rgb(255, 255, 255));
    EXPECT_EQ(wide.read(5, 5), p.read(0, 0));
    EXPECT_EQ(wide.read(204, 104), p.read(199, 99));
    // An empty box gives an empty picture; a box two billion pixels square must throw Error
    // instead of being allocated.
    EXPECT_TRUE(trimmedPicture(p, trimGeometry(0, 0, 0, 0, 100)).empty());
    EXPECT_THROW(trimmedPicture(p, trimGeometry(0, 0, 2000000000, 2000000000, 100)), Error);
}

TEST(Trimming, EveryFormatKeepsItsPixelsAndLayout) {
    for (PixelFormat f : {PixelFormat::Device, PixelFormat::Bit1, PixelFormat::Bit4, PixelFormat::Bit8,
                          PixelFormat::Bit15, PixelFormat::Bit16, PixelFormat::Bit32}) {
        // Paletted formats get a palette of their size; the others get none.
        std::vector<Colour> palette = f == PixelFormat::Bit1   ? blackWhitePalette()
                                      : f == PixelFormat::Bit4 ? standardPalette16()
                                      : f == PixelFormat::Bit8 ? qavtest::greyPalette(256)
                                                               : std::vector<Colour>{};
        const Picture p = qavtest::patterned(37, 9, f, palette);
        // The box covers x 3 to 36 and y 1 to 9, 33 × 8 pixels, starting at an odd x so sub-byte
        // formats cannot copy whole bytes.
        Picture t = trimmedPicture(p, trimGeometry(3, 1, 36, 9, 100));  // odd start and width
        ASSERT_EQ(t.format(), f);
        EXPECT_TRUE(std::ranges::equal(t.palette(), p.palette()));
        for (int y = 0; y < t.height(); ++y)
            for (int x = 0; x < t.width(); ++x) ASSERT_EQ(t.read(x, y), p.read(x + 3, y + 1)) << int(f);
        // Scaled down to about half: target x reads source x * 37 / 18.
        Picture half = trimmedPicture(p, TrimGeometry{0, 0, 37, 9, 18, 4});
        for (int y = 0; y < half.height(); ++y)
            for (int x = 0; x < half.width(); ++x) ASSERT_EQ(half.read(x, y), p.read(x * 37 / 18, y * 9 / 4));
    }
}

// --- level ---

TEST(Level, FactorsAndTransfer) {
    // The factors match 255 × 100 / (upper − lower) truncated: 255 × 100 / 150 = 170, 255 × 100 /
    // 254 = 100, and reversed limits give -100.
    EXPECT_EQ(LevelFactor(0, 255), 100);
    EXPECT_EQ(LevelFactor(0, 254), 100);
    EXPECT_EQ(LevelFactor(50, 200), 170);
    EXPECT_EQ(LevelFactor(255, 0), -100);
    EXPECT_EQ(LevelFactor(7, 7), 1);
    const int K[21] = {10, 12, 16, 20, 25, 31, 40, 50, 63, 79, 100, 126, 159, 200, 252, 318, 400, 504, 635, 800, 1009};
    // The contrast factor is 100 at k = 0 and roughly doubles every three steps, up to 1009 at k =
    // 10.
    for (int k = -10; k <= 10; ++k) EXPECT_EQ(ContrastFactor(k), K[k + 10]);

    struct Case {
        LevelSettings s;
        int in, out;
    };
    const LevelSettings level{true, 0, 255, 0, 0}, stretch{true, 50, 200, 0, 0}, reverse{true, 255, 0, 0, 0},
        flat{true, 30, 30, 0, 0}, darker{false, 0, 255, 1, 0}, lighter{false, 0, 255, -10, 0},
        steep{false, 0, 255, 0, 10}, shallow{false, 0, 255, 0, -10}, neutral{false, 0, 255, 0, 0};
    // Level mode matches (in − lower) × factor / 100, clamped to 0–255. Stretch maps 51 to 1 × 170
    // / 100 → 1 and 125 to 75 × 1.7 → 127; reverse maps 100 to −155 × −1 = 155. Brightness moves
    // by 20 per step (128 → 108 at b = 1). Contrast scales the distance from 128 (129 → 138 at
    // factor 1009, 0 → 115 at factor 10).
    const Case cases[] = {
        {level, 0, 0},       {level, 77, 77},     {level, 255, 255},   {neutral, 0, 0},     {neutral, 200, 200},
        {stretch, 0, 0},     {stretch, 50, 0},    {stretch, 51, 1},    {stretch, 125, 127}, {stretch, 199, 253},
        {stretch, 200, 255}, {stretch, 255, 255}, {reverse, 0, 255},   {reverse, 100, 155}, {reverse, 255, 0},
        {flat, 0, 0},        {flat, 130, 1},      {flat, 255, 2},      {darker, 21, 1},     {darker, 128, 108},
        {darker, 10, 0},     {lighter, 0, 200},   {lighter, 100, 255}, {steep, 115, 0},     {steep, 116, 6},
        {steep, 128, 128},   {steep, 129, 138},   {steep, 141, 255},   {shallow, 0, 115},   {shallow, 255, 140},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LevelTransfer(c.s, c.in), c.out)
            << "mode " << c.s.levelMode << " L " << c.s.lower << " U " << c.s.upper << " b " << c.s.brightness << " k "
            << c.s.contrast << " in " << c.in;
        // The rule must transfer each channel on its own, so the zero green and blue become the
        // transfer of 0.
        EXPECT_EQ(LevelRule(c.s)(rgb(c.in, 0, 0)), rgb(c.out, LevelTransfer(c.s, 0), LevelTransfer(c.s, 0)));
    }
    for (int c = 0; c < 256; ++c) ASSERT_EQ(LevelTransfer(reverse, c), 255 - c);
}

// The 24-bit rows compute the transfer instead of looking it up: every value, for settings across both
// modes' ranges (reversed and equal limits, the ends of b and k), and for settings beyond them.
TEST(Level, RowsGiveTheTransferOfEveryValue) {
    // Both modes are covered across their ranges, then two settings far beyond them (brightness
    // INT_MAX/2 and lower −INT_MAX/2) whose row results must still equal the transfer.
    std::vector<LevelSettings> settings;
    for (int lower : {0, 1, 100, 254, 255})
        for (int upper : {0, 1, 100, 170, 255}) settings.push_back({true, lower, upper, 0, 0});
    for (int b = -10; b <= 10; b += 5)
        for (int k = -10; k <= 10; ++k) settings.push_back({false, 0, 255, b, k});
    settings.push_back({false, 0, 255, INT_MAX / 2, 10});
    settings.push_back({true, -INT_MAX / 2, 255, 0, 0});
    std::array<std::uint8_t, 256 * 3> row{};
    for (const LevelSettings& s : settings) {
        // Pixel v of the row holds v in all three bytes, so one 256-pixel row covers every input
        // value.
        for (std::size_t i = 0; i < row.size(); ++i) row[i] = std::uint8_t(i / 3);
        LevelRule(s).applyToBit24Row(row.data(), 0, 256);
        // Only the middle byte of each pixel is checked against the transfer.
        for (int v = 0; v < 256; ++v)
            ASSERT_EQ(row[std::size_t(v) * 3 + 1], LevelTransfer(s, v))
                << s.levelMode << " " << s.lower << " " << s.upper << " " << s.brightness << " " << s.contrast;
    }
}

TEST(Level, DefaultCurveIsADiagonalOfDots) {
    // The default settings must draw a falling line from row 99 at point 0 to row 0 at point 254,
    // never rising between neighbours.
    auto rows = levelCurveRows(LevelSettings{});
    EXPECT_EQ(rows[0], 99);
    EXPECT_EQ(rows[128], 49);
    EXPECT_EQ(rows[254], 0);
    for (int i = 1; i < kCurvePoints; ++i) EXPECT_LE(rows[std::size_t(i)], rows[std::size_t(i - 1)]);
    auto flat = levelCurveRows(LevelSettings{true, 255, 255, 0, 0});  // d = 1: every output below 256
    for (int row : flat) EXPECT_EQ(row, 99);
}

TEST(Level, RunTakesTheUndoCopyAfterSetUp) {
    // The host records whether storeUndo ran while the run's flag was set and the picture was
    // hidden, that is, after set-up.
    struct OrderHost : TestHost {
        std::vector<std::string> calls;
        void storeUndo() override {
            calls.push_back(runningFlag && !visible ? "undo after set-up" : "undo first");
            TestHost::storeUndo();
        }
    } host;
    host.picture = qavtest::patterned(10, 4, PixelFormat::Bit24);
    const Picture before = host.picture;
    const LevelSettings reverse{true, 255, 0, 0, 0};
    // The spuit tool with a zero box gives a region in which the reversal reaches all 10 pixels of
    // row 2.
    runLevel(host, chooseRegion(kToolSpuit, 0, 0, 0, 0, 100, host.picture), reverse);
    EXPECT_EQ(host.calls, std::vector<std::string>{"undo after set-up"});
    EXPECT_EQ(host.status, "Level Change Complete!");
    // The undo copy must hold the picture as it was before the run.
    EXPECT_TRUE(host.undo.sameAs(before));
    for (int x = 0; x < 10; ++x) EXPECT_EQ(host.picture.read(x, 2), invertColour(before.read(x, 2)));
}

TEST(Level, PreviewReadsOutsideAsWhite) {
    // The 160 × 20 picture viewed from (10, 5) fills preview columns 0–149 and rows 0–14; the 150
    // × 150 preview's rows from 15 on lie below the picture.
    Picture p = qavtest::patterned(160, 20, PixelFormat::Bit24);
    const LevelRule reverse(LevelSettings{true, 255, 0, 0, 0});
    std::vector<Colour> out(std::size_t(kPreviewSize) * kPreviewSize);
    levelPreview(p, 10, 5, reverse, std::span<Colour, 22500>(out.data(), out.size()));
    EXPECT_EQ(out[0], invertColour(p.read(10, 5)));
    EXPECT_EQ(out[14 * 150 + 149], invertColour(p.read(159, 19)));
    EXPECT_EQ(out[15 * 150], rgb(0, 0, 0));  // below the picture: white, reversed
    // The largest offset is the picture's size less 150, or 0 when the picture is narrower: 160 −
    // 150 = 10.
    EXPECT_EQ(previewOffsetMax(160), 10);
    EXPECT_EQ(previewOffsetMax(20), 0);
    EXPECT_EQ(previewOffsetMax(0), 0);
}

TEST(Level, HistogramCountsBrightnessOfTheWholePicture) {
    for (PixelFormat f : {PixelFormat::Bit24, PixelFormat::Bit8}) {
        Picture p =
            qavtest::patterned(13, 7, f, f == PixelFormat::Bit8 ? qavtest::greyPalette(256) : std::vector<Colour>{});
        // The expected counts use bucket (r + g + b) / 3 for each pixel, computed independently of
        // the code under test.
        Histogram expected{};
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x) {
                Colour c = p.read(x, y);
                ++expected[std::size_t((redOf(c) + greenOf(c) + blueOf(c)) / 3)];
            }
        EXPECT_EQ(histogramCounts(p), expected);
    }
    EXPECT_EQ(histogramCounts(Picture()), Histogram{});
    // The line top matches 150 − 150 × count / max: 1 of 3 gives 100, half gives 75, and 1 of 1000
    // stays at 150. The 2⁴⁰ case checks that large counts keep the same ratio.
    EXPECT_EQ(histogramLineTop(10, 10), 0);
    EXPECT_EQ(histogramLineTop(1, 3), 100);
    EXPECT_EQ(histogramLineTop(1, 1000), 150);  // too few to reach a row
    EXPECT_EQ(histogramLineTop(0, 0), 150);
    EXPECT_EQ(histogramLineTop(std::uint64_t(1) << 40, std::uint64_t(1) << 41), 75);
}

}  // namespace
