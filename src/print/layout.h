#pragma once
// The print layout's arithmetic: the figures the layout window derives, the preview's shape, and what
// goes where on the preview and on the printed page. All page positions are printer dots; every
// product is formed in 64 bits before its division, and divisions truncate toward zero.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/stretch.h"

namespace qav::print {

// A whole decimal number with an optional minus sign that fits in 32 bits; nothing otherwise.
std::optional<std::int32_t> parseNumber(std::string_view text);
std::int64_t numberOr(std::string_view text, std::int64_t fallback);

// A font's height on a surface: -(points × pixels per inch / 72), rounded to the nearest whole number.
// Negative: the character height without internal leading.
int fontHeight(int points, int pixelsPerInch);

// The layout window's values as its boxes and labels hold them, parsed at each use.
struct LayoutTexts {
    std::string pictureLeft = "0", pictureTop = "0", sizePercent = "100";        // Edit1, Edit2, Edit3
    std::string titleLeft = "0", titleTop = "0", textLeft = "0", textTop = "0";  // Edit5..Edit8
    std::string paperWidth = "8", paperHeight = "9";                             // Label8, Label9
    std::string printWidth = "10", printHeight = "11";                           // Label10, Label11
    std::string printerDpi = "17";                                               // Label17
    std::string lineGap = "0";                                                   // the text window's Edit1
    bool showBox = false, showTitle = false, showText = false;
};

// Print size and the margins left to the right of and below the picture.
struct DerivedFigures {
    std::int64_t printWidth = 0, printHeight = 0, rightMargin = 0, bottomMargin = 0;
    bool operator==(const DerivedFigures&) const = default;
};
DerivedFigures deriveFigures(const LayoutTexts& layout, int pictureWidth, int pictureHeight);

// A length in dots as millimetres at the printer's resolution, to the nearest tenth ("209.9"); nothing
// without a resolution or for a length beyond any paper (over a million millimetres).
std::optional<std::string> millimetreText(std::int64_t dots, std::int64_t dotsPerInch);

// The preview shows the printable page in at most 200 × 200 pixels; L is the page's long side.
constexpr int kPreviewSide = 200;
struct PreviewShape {
    int width = 0, height = 0;
    std::int64_t longSide = 1;  // L
    bool operator==(const PreviewShape&) const = default;
};
PreviewShape previewShape(std::int64_t paperWidth, std::int64_t paperHeight);
// A page position in dots as a preview pixel, and a distance in preview pixels as dots.
std::int64_t toPreview(std::int64_t dots, std::int64_t longSide);
std::int64_t previewToDots(std::int64_t pixels, std::int64_t longSide);

// Where one line of text starts and how tall its font is on the surface.
struct TextPlace {
    std::int64_t x = 0, y = 0;
    int fontHeight = 0;  // surface pixels; negative for a size in points
    bool operator==(const TextPlace&) const = default;
};

// What one page shows, in the pixels of the surface it is drawn on (preview pixels or printer dots).
// The texts and fonts themselves stay with the caller.
struct PageLayout {
    bool outline = false;  // a black line along the page's left and top edges (preview only)
    bool hasPicture = false;
    Rect source;         // picture pixels ...
    Rect dest;           // ... stretched over this rectangle; nothing when it is empty
    bool frame = false;  // a blue frame along dest (preview only)
    std::optional<TextPlace> title;
    std::optional<TextPlace> text;  // the first line; line i is text->y + i × linePitch
    std::int64_t linePitch = 0;
    bool operator==(const PageLayout&) const = default;
};

// The fonts' sizes in points, and the resolution of the screen the preview is shown on.
struct FontSizes {
    int titlePoints = 12, textPoints = 12;
};

struct Preview {
    PreviewShape shape;
    PageLayout page;
    int screenPpi = 0;                   // 0: neither the title nor the text was drawn
    std::optional<std::string> label14;  // "h0 , h1" when the title was drawn
};
Preview previewLayout(const LayoutTexts& layout, int pictureWidth, int pictureHeight, const FontSizes& fonts,
                      int screenPpi);

struct PrintedPage {
    PageLayout page;
    std::string statusText;  // "(S.left,S.top,S.right,S.bottom),(D.left,D.top,D.right,D.bottom)"
};
PrintedPage printedLayout(const LayoutTexts& layout, int pictureWidth, int pictureHeight, const FontSizes& fonts);

// The line pitch: (gap + 100) × |height| / 100.
std::int64_t linePitch(std::string_view lineGap, int fontHeight);

// The buttons and the drag. Each gives the new text of the box it writes.
std::optional<std::string> fitSize(std::int64_t paperSide, int pictureSide);  // nothing without a picture
std::string centred(std::string_view paperSide, std::string_view printSide);
std::string farEdge(std::string_view paperSide, std::string_view printSide);
std::string dragged(std::string_view position, std::int64_t fromPixel, std::int64_t toPixel, std::int64_t longSide);

}  // namespace qav::print
