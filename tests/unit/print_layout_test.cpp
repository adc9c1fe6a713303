/*
 * Checks the print-layout arithmetic against worked cases: parsing of the numeric field texts,
 * font heights at a resolution, the preview's shape and its scaled fonts, the figures derived from
 * the picture's size and position, where picture, frame and texts land in the preview and on the
 * printed page, the drag and button helpers, and the millimetre text. Most tests build a
 * LayoutTexts with page(), hand it to previewLayout, deriveFigures or printedLayout, and compare
 * the whole result with a table row. Fields set to texts that don't parse check each field's own
 * fallback value, which is not the same for every field.
 */
#include <gtest/gtest.h>

#include "print/layout.h"

using namespace qav::print;

namespace {
// Only paper size and printer resolution are set; every other field keeps its default, so a case
// changes just what it is about. With the default 600 dpi, 4960 x 7016 dots is the A4 page the
// cases name.
LayoutTexts page(std::string paperWidth, std::string paperHeight, std::string dpi = "600") {
    LayoutTexts layout;
    layout.paperWidth = std::move(paperWidth);
    layout.paperHeight = std::move(paperHeight);
    layout.printerDpi = std::move(dpi);
    return layout;
}
}  // namespace

// The cases cover both ends of the 32-bit range and one past the top. They also cover a lone sign,
// trailing letters, a leading blank and a decimal point, each of which must give no value at all
// rather than the number read so far.
TEST(PrintNumbers, OnlyWholeThirtyTwoBitNumbersParse) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    } cases[] = {{"0", 0},
                 {"-300", -300},
                 {"2147483647", 2147483647},
                 {"-2147483648", INT32_MIN},
                 {"2147483648", {}},
                 {"99999999999", {}},
                 {"", {}},
                 {"-", {}},
                 {"12a", {}},
                 {" 12", {}},
                 {"1.5", {}},
                 {"abc", {}}};
    // Streaming the text names the failing case in the message.
    for (const Case& c : cases) EXPECT_EQ(parseNumber(c.text), c.value) << c.text;
}

// The expected values are points × resolution / 72, rounded to the nearest and negated: 12 × 96 /
// 72 = 16 and 12 × 600 / 72 = 100.
TEST(PrintNumbers, FontHeightIsRoundedPointsAtTheResolution) {
    EXPECT_EQ(fontHeight(12, 96), -16);
    EXPECT_EQ(fontHeight(12, 600), -100);
    EXPECT_EQ(fontHeight(9, 96), -12);
    EXPECT_EQ(fontHeight(10, 96), -13);  // 13.33 rounds down
    EXPECT_EQ(fontHeight(11, 96), -15);  // 14.67 rounds up
}

// The layout examples: preview shape, L and the title's preview height.
TEST(PrintLayout, PreviewShapeAndTitleHeight) {
    // In shape, the first two numbers are the preview's width and height within 200 units, and the
    // third is L, the longer paper side or 1 when both are 0. The value h1 is the 12-point font at
    // the printer's 600 dpi (-100), times 200 / L, cut toward zero. For A4, 4960 × 200 / 7016 =
    // 141.4 gives 141, and -100 × 200 / 7016 = -2.85 gives -2.
    struct Case {
        const char* paperWidth;
        const char* paperHeight;
        PreviewShape shape;
        std::int64_t h1;
    } cases[] = {
        {"4960", "7016", {141, 200, 7016}, -2},  // A4 portrait at 600 dpi
        {"7016", "4960", {200, 141, 7016}, -2},  // landscape
        {"5000", "5000", {200, 200, 5000}, -4},  // square: L is the width
        {"100", "100", {200, 200, 100}, -200},   // a tiny page magnifies the font
        {"0", "0", {200, 200, 1}, -20000},       // no figures yet: no division by zero
    };
    for (const Case& c : cases) {
        LayoutTexts layout = page(c.paperWidth, c.paperHeight);
        layout.showTitle = true;
        // There is no picture (0 x 0). The {} font is the default, whose 12 points give the -16
        // that label14 shows at 96 ppi.
        Preview p = previewLayout(layout, 0, 0, {}, 96);
        EXPECT_EQ(p.shape, c.shape) << c.paperWidth << "x" << c.paperHeight;
        // label14 pairs the screen font height at 96 ppi with the preview height h1.
        EXPECT_EQ(p.label14, "-16 , " + std::to_string(c.h1));
        ASSERT_TRUE(p.page.title);
        // The title's height is h1 held at -100000 at most. The lowest h1 here is -20000, so every
        // case expects h1 itself.
        EXPECT_EQ(p.page.title->fontHeight, c.h1 < -100000 ? -100000 : int(c.h1));
        EXPECT_EQ(p.screenPpi, 96);
    }
}

TEST(PrintLayout, TinyTitleFontIsOnePixelAndTextOffKeepsScreenPpi) {
    LayoutTexts layout = page("4960", "7016", "96");
    layout.showTitle = true;
    // Here the printer is also at 96 dpi, so h1 starts from the same -5 as the screen.
    Preview p = previewLayout(layout, 0, 0, {4, 12}, 96);  // 4 pt: h0 -5, h1 -5*200/7016 = 0
    EXPECT_EQ(p.label14, "-5 , 1");
    // A height that scales to 0 is raised to 1, and label14 above shows that raised value too.
    EXPECT_EQ(p.page.title->fontHeight, 1);
    layout.showTitle = false;
    // With no title shown and the text left at its default, the preview reports no screen
    // resolution.
    EXPECT_EQ(previewLayout(layout, 0, 0, {}, 96).screenPpi, 0);
}

TEST(PrintLayout, DerivedFiguresAndFallbacks) {
    struct Case {
        const char* size;
        const char* left;
        // The four figures are the print width and height, which are the picture size × size /
        // 100, then the paper left over to the right (width - print width - left) and below
        // (height - print height - top). For size 300 and left 100: 640 × 3 = 1920 and 4960 - 1920
        // - 100 = 2940.
        DerivedFigures figures;
    } cases[] = {
        {"100", "0", {640, 480, 4320, 6536}},
        {"300", "100", {1920, 1440, 2940, 5576}},
        {"300", "-300", {1920, 1440, 3340, 5576}},  // a negative left grows the right margin
        {"1000", "0", {6400, 4800, -1440, 2216}},   // larger than the page: negative margins
        {"0", "0", {0, 0, 4960, 7016}},             // size 0
        {"abc", "x", {640, 480, 4320, 6536}},       // size falls back to 100, left to 0
        {"2000000000", "0", {12800000000, 9600000000, 4960 - 12800000000, 7016 - 9600000000}},  // no overflow
    };
    for (const Case& c : cases) {
        LayoutTexts layout = page("4960", "7016");
        layout.sizePercent = c.size;
        layout.pictureLeft = c.left;
        // The picture is 640 x 480 in every row.
        EXPECT_EQ(deriveFigures(layout, 640, 480), c.figures) << c.size << " " << c.left;
    }
    LayoutTexts layout = page("4960", "7016");
    // Without a picture the print size is 0 and the whole paper is left over.
    EXPECT_EQ(deriveFigures(layout, 0, 0), (DerivedFigures{0, 0, 4960, 7016}));  // no picture
}

// The scale is 200 / 7016, set by the longer side. The left of -3508 dots becomes -100, and a
// width of 7016 spans 200, so the rectangle (left, top, right, bottom) runs from -100 to 100. The
// unparsable top gives 1 dot, which scales to 0.
TEST(PrintLayout, PreviewPlacesPictureFrameAndText) {
    LayoutTexts layout = page("4960", "7016");
    layout.pictureLeft = "-3508";
    layout.pictureTop = "x";  // falls back to 1 in the preview
    layout.printWidth = "7016";
    layout.printHeight = "3508";
    layout.showBox = true;
    layout.showText = true;
    layout.textLeft = "701";
    layout.textTop = "bad";
    layout.lineGap = "50";
    Preview p = previewLayout(layout, 640, 480, {12, 12}, 96);
    EXPECT_EQ(p.page.dest, (qav::Rect{-100, 0, 100, 100}));
    EXPECT_EQ(p.page.source, (qav::Rect{0, 0, 640, 480}));
    EXPECT_TRUE(p.page.hasPicture && p.page.frame && p.page.outline);
    // 701 × 200 / 7016 = 19.98 is cut to 19. The bad top scales to 0. -2 is the 12-point printer
    // height scaled as for the title.
    EXPECT_EQ(p.page.text, (TextPlace{19, 0, -2}));
    EXPECT_EQ(p.page.linePitch, 3);  // (50 + 100) * 2 / 100

    layout.printWidth = "0";  // size 0: no picture, no frame, text still placed
    p = previewLayout(layout, 640, 480, {12, 12}, 96);
    EXPECT_FALSE(p.page.hasPicture);
    EXPECT_FALSE(p.page.frame);
    EXPECT_TRUE(p.page.text);
}

// The status text examples and the crop at the left and top edges.
TEST(PrintLayout, PrintedPageCropsAtLeftAndTop) {
    // The status text is the source rectangle, then the destination rectangle in printer dots.
    // Picture rows and columns cut off at a negative edge are edge × 100 / size: 300 × 100 / 300 =
    // 100, and 301 gives 100.33, cut to 100. The destination starts at 0 and ends at the edge plus
    // the print size, so a top of -301 ends at 1440 - 301 = 1139.
    struct Case {
        const char* left;
        const char* top;
        const char* size;
        const char* status;
        bool hasPicture;
    } cases[] = {
        {"100", "200", "300", "(0,0,640,480),(100,200,2020,1640)", true},
        {"-300", "200", "300", "(100,0,640,480),(0,200,1620,1640)", true},
        {"100", "-301", "300", "(0,100,640,480),(100,0,2020,1139)", true},
        {"x", "y", "300", "(0,0,640,480),(0,0,1920,1440)", true},
        {"-300", "0", "0", "(0,0,640,480),(0,0,-300,0)", false},          // size 0 with a negative left: skipped
        {"-300", "0", "abc", "(30000,0,640,480),(0,0,1620,480)", false},  // divisor 1: nothing left to print
        {"-1920", "0", "300", "(640,0,640,480),(0,0,0,1440)", false},     // wholly off the paper
    };
    for (const Case& c : cases) {
        LayoutTexts layout = page("4960", "7016");
        layout.pictureLeft = c.left;
        layout.pictureTop = c.top;
        layout.sizePercent = c.size;
        DerivedFigures f = deriveFigures(layout, 640, 480);
        // The print size fields are filled from deriveFigures, as the layout would show them.
        layout.printWidth = std::to_string(f.printWidth);
        layout.printHeight = std::to_string(f.printHeight);
        // The print width is set by hand while the size text stays unparsable. The crop's divisor
        // then falls back to 1, so 300 × 100 / 1 = 30000 columns pass the picture's right edge,
        // whereas deriveFigures falls back to 100.
        if (std::string(c.size) == "abc") layout.printWidth = "1920";
        // No screen resolution is passed, and every case expects neither frame nor outline on
        // paper.
        PrintedPage printed = printedLayout(layout, 640, 480, {});
        EXPECT_EQ(printed.statusText, c.status) << c.left << " " << c.top << " " << c.size;
        EXPECT_EQ(printed.page.hasPicture, c.hasPicture) << c.status;
        EXPECT_FALSE(printed.page.frame);
        EXPECT_FALSE(printed.page.outline);
    }
}

// The pitch is (gap + 100) × 100 / 100, with 100 the 12-point height at 600 dpi and a bad gap read
// as 0. Negative gaps are kept, so -150 gives -50.
TEST(PrintLayout, PrintedTextsUsePrinterDotsAndLineGap) {
    struct Case {
        const char* gap;
        std::int64_t pitch;
    } cases[] = {{"50", 150}, {"0", 100}, {"abc", 100}, {"-100", 0}, {"-150", -50}};
    for (const Case& c : cases) {
        LayoutTexts layout = page("4960", "7016");
        layout.showTitle = layout.showText = true;
        layout.titleLeft = "bad";
        layout.lineGap = c.gap;
        PrintedPage printed = printedLayout(layout, 0, 0, {12, 12});
        EXPECT_EQ(printed.page.linePitch, c.pitch) << c.gap;
        // The bad title left falls back to 1, like the picture's top. Both texts use the unscaled
        // printer height of -100.
        EXPECT_EQ(printed.page.title, (TextPlace{1, 0, -100}));
        EXPECT_EQ(printed.page.text, (TextPlace{0, 0, -100}));
        EXPECT_FALSE(printed.page.hasPicture);  // no picture: title and text only
    }
}

TEST(PrintLayout, ButtonsAndDrag) {
    // A drag of 100 preview units on the 7016-dot side moves 100 × 7016 / 200 = 3508 dots, added
    // to the field's value (junk read as 0). An empty drag leaves the text as it was.
    EXPECT_EQ(dragged("0", 10, 110, 7016), "3508");
    EXPECT_EQ(dragged("junk", 110, 10, 7016), "-3508");
    EXPECT_EQ(dragged("100", 5, 5, 7016), "100");
    // centred gives (paper - print) / 2 cut toward zero: a half becomes 0, -1.5 becomes -1, and an
    // unparsable print size of 1 gives 4959 / 2 = 2479.
    EXPECT_EQ(centred("4960", "4959"), "0");
    EXPECT_EQ(centred("4960", "4963"), "-1");
    EXPECT_EQ(centred("4960", "6000"), "-520");
    EXPECT_EQ(centred("4960", "x"), "2479");  // print size falls back to 1
    EXPECT_EQ(farEdge("4960", "1920"), "3040");
    // 4960 × 100 / 640 = 775 percent fills the width. A picture of width 0 gives no size.
    EXPECT_EQ(fitSize(4960, 640), "775");
    EXPECT_EQ(fitSize(7016, 0), std::nullopt);
}

// The text is dots × 254 / dpi in tenths of a millimetre, rounded to the nearest: 600 dots at 600
// dpi is 254 tenths. A resolution of 0 or below, or a value past 999999.9, gives no text.
TEST(PrintLayout, MillimetresToTheNearestTenth) {
    struct Case {
        std::int64_t dots, dpi;
        std::optional<std::string> text;
    } cases[] = {
        {600, 600, "25.4"},       // one inch
        {4960, 600, "210.0"},     // 2099.73 tenths
        {9920, 1200, "210.0"},    // the same paper at twice the resolution
        {7016, 600, "297.0"},     //
        {640, 1200, "13.5"},      // 135.47 tenths, rounded down
        {480, 1200, "10.2"},      // 101.6 tenths, rounded up
        {-4320, 600, "-182.9"},   // a margin that runs over
        {1, 600, "0.0"},          // 0.42 tenths
        {-1, 600, "0.0"},         // no "-0.0"
        {0, 600, "0.0"},          //
        {1000, 0, std::nullopt},  // no resolution
        {1000, -96, std::nullopt},
        {23622045, 600, "999999.9"},          // the longest shown
        {23622050, 600, std::nullopt},        // a kilometre: beyond any paper
        {4611686018427387, 1, std::nullopt},  // near the largest print size: no overflow
        {-4611686018427387, 600, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(millimetreText(c.dots, c.dpi), c.text) << c.dots << " at " << c.dpi;
}
