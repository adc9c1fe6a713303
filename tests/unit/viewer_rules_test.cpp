/*
 * Tests the viewer rules: colour and box text, the pointer readout, zoom parsing and stepping,
 * scroll anchoring while zooming, and picture information. Each case compares a result with
 * figures worked by hand.
 */
#include <gtest/gtest.h>

#include "shell/viewer_rules.h"

using namespace qav;

// The text lists blue, green, then red, so rgb(0xab, 0xcd, 0x0e) reads 0ECDAB; kOutside alone
// prints eight digits.
TEST(ViewerRules, ColourTextIsBlueFirstUpperCaseSixDigits) {
    EXPECT_EQ(colourText(rgb(255, 0, 0)), "0000FF");
    EXPECT_EQ(colourText(rgb(0, 0, 255)), "FF0000");
    EXPECT_EQ(colourText(rgb(0, 255, 0)), "00FF00");
    EXPECT_EQ(colourText(rgb(0xab, 0xcd, 0x0e)), "0ECDAB");
    EXPECT_EQ(colourText(0), "000000");
    EXPECT_EQ(colourText(kOutside), "FFFFFFFF");
}

TEST(ViewerRules, BoxTextAndReadout) {
    EXPECT_EQ(boxText(10, 10, 50, 30, 100), "(10,10)-(50,30)");
    // Coordinates scale by 100 over the zoom, so at 200 % 10 becomes 5 and 50 becomes 25.
    EXPECT_EQ(boxText(10, 10, 50, 30, 200), "(5,5)-(25,15)");
    EXPECT_EQ(boxText(100, 80, 20, 10, 100), "(100,80)-(20,10)");  // in the order they were set
    EXPECT_EQ(boxText(-31, 7, 31, 0, 150), "(-20,4)-(20,0)");      // truncated toward zero
    Picture p(30, 10, PixelFormat::Bit24);
    p.write(20, 4, rgb(0x12, 0x34, 0x56));
    // At 200 % screen point (41,9) maps to picture point (20,4), since 41*100/200 = 20.5 truncates
    // to 20.
    EXPECT_EQ(pointerReadout(p, 41, 9, 200), "(20,4) = 563412");
    // An empty picture has no pixel there, so the readout shows the kOutside text.
    EXPECT_EQ(pointerReadout(Picture(), 3, 3, 100), "(3,3) = FFFFFFFF");
}

TEST(ViewerRules, ZoomTextsOutsideOneTo3200GiveHundred) {
    struct Case {
        const char* text;
        int zoom;
    };
    // Surrounding spaces and a leading plus are accepted; anything else that is not a whole number
    // from 1 to 3200, including one past int range, gives 100.
    for (const Case& c : {Case{"25", 25}, Case{"150", 150}, Case{" 300 ", 300}, Case{"+50", 50}, Case{"1", 1},
                          Case{"3200", 3200}, Case{"3201", 100}, Case{"0", 100}, Case{"-5", 100}, Case{"", 100},
                          Case{"abc", 100}, Case{"1.5", 100}, Case{"12a", 100}, Case{"99999999999", 100}})
        EXPECT_EQ(zoomFromText(c.text), c.zoom) << '"' << c.text << '"';
    EXPECT_EQ(parseWholeNumber("-7"), -7);
    EXPECT_EQ(parseWholeNumber("- 7"), std::nullopt);
}

TEST(ViewerRules, ZoomStepsAlongTheList) {
    const int steps[] = {25, 50, 75, 100, 150, 200, 300, 400, 500};
    struct Case {
        int percent, notches;
        std::optional<int> zoom;
    };
    // Overshooting stops at the list end, values off the list step to the nearest entry that way,
    // and no move gives nullopt.
    for (const Case& c : {Case{100, 1, 150}, Case{100, -1, 75}, Case{100, 3, 300}, Case{100, -5, 25}, Case{120, 1, 150},
                          Case{120, -1, 100},  // between two values: the next one that way
                          Case{500, 1, std::nullopt}, Case{25, -1, std::nullopt}, Case{3200, -1, 500}, Case{10, 1, 25},
                          Case{400, 4, 500}, Case{100, 0, std::nullopt}})
        EXPECT_EQ(steppedZoom(steps, c.percent, c.notches), c.zoom) << c.percent << " by " << c.notches;
}

// The cases fit (scroll + pointer) * 100 / old zoom * new zoom / 100 - pointer, held between 0 and
// INT32_MAX.
TEST(ViewerRules, ZoomKeepsThePointUnderThePointer) {
    EXPECT_EQ(anchoredScroll(0, 40, 100, 200), 40);    // picture point 40 was at 40; at 200 % it lies at 80
    EXPECT_EQ(anchoredScroll(100, 50, 200, 100), 25);  // point 75 shown at 150 goes to 75, 50 from the left
    EXPECT_EQ(anchoredScroll(0, 10, 100, 50), 0);      // cannot scroll before the start
    EXPECT_EQ(anchoredScroll(INT32_MAX - 5, 100, 100, 3200), INT32_MAX);  // no wrap-around
}

TEST(ViewerRules, InformationFigures) {
    struct Case {
        int width, height;
        PixelFormat format;
        const char* name;
        std::int64_t pixels, kilobytes;
    };
    // Kilobytes are pixels times bits per pixel / 8 / 1024, truncated: 64x64 at 15 bits is 7680
    // bytes, so 7.
    for (const Case& c :
         {Case{640, 480, PixelFormat::Bit24, "24bit", 307200, 900}, Case{100, 100, PixelFormat::Bit1, "1bit", 10000, 1},
          Case{64, 64, PixelFormat::Bit15, "15bit", 4096, 7}, Case{10, 10, PixelFormat::Device, "Device", 100, 0},
          Case{10000, 10000, PixelFormat::Bit24, "24bit", 100000000, 292968}}) {
        // Only the 1-bit picture gets a palette, black and white.
        Picture p(c.width, c.height, c.format,
                  c.format == PixelFormat::Bit1 ? std::vector<Colour>{0, 0xFFFFFF} : std::vector<Colour>{});
        InformationFigures f = informationFor(p);
        EXPECT_EQ(f.width, c.width);
        EXPECT_EQ(f.height, c.height);
        EXPECT_STREQ(f.formatName, c.name);
        EXPECT_EQ(f.pixels, c.pixels);
        EXPECT_EQ(f.kilobytes, c.kilobytes) << c.name;
    }
    InformationFigures none = informationFor(Picture());
    EXPECT_STREQ(none.formatName, "Device");
    EXPECT_EQ(none.kilobytes, 0);
}
