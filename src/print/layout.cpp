/*
 * Turns the layout window's texts into numbers and places. Each box is parsed at use, with a
 * fallback when it is not a number. The results are derived figures, the preview's scale, and a
 * PageLayout for the preview or for the printed page. The preview maps dots to pixels as dots ×
 * 200 / L, and fonts are scaled the same way. The printed layout crops the picture where it starts
 * left of or above the paper, and records its corners as status text. The button helpers return
 * the new text for the box they set.
 */
#include "print/layout.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace qav::print {

std::optional<std::int32_t> parseNumber(std::string_view text) {
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    // from_chars takes an optional minus but no plus sign or spaces, and reports numbers outside
    // 32 bits as an error.
    auto [stop, error] = std::from_chars(text.data(), end, value, 10);
    // Empty text, a value out of range or trailing characters ("12a") all give nothing.
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

std::int64_t numberOr(std::string_view text, std::int64_t fallback) {
    auto value = parseNumber(text);
    return value ? *value : fallback;
}

int fontHeight(int points, int pixelsPerInch) {
    std::int64_t product = std::int64_t(points) * pixelsPerInch;
    // Adding 72 before dividing by 144 rounds |points × ppi| / 72 to the nearest integer. For 10
    // pt at 96 ppi, (1920 + 72) / 144 = 13, giving -13. For 3 pt at 12 ppi, (72 + 72) / 144 = 1.
    std::int64_t rounded = (std::llabs(product) * 2 + 72) / 144;  // halves away from zero
    // A positive product gives a negative height, so ordinary sizes come out negative.
    return int(product < 0 ? rounded : -rounded);
}

DerivedFigures deriveFigures(const LayoutTexts& layout, int pictureWidth, int pictureHeight) {
    std::int64_t size = numberOr(layout.sizePercent, 100);
    DerivedFigures f;
    // At 50 percent, a picture 1000 pixels wide prints 500 dots wide. Unparsable size text counts
    // as 100.
    f.printWidth = size * pictureWidth / 100;
    f.printHeight = size * pictureHeight / 100;
    // An unparsable paper size counts as 0, so the margin can come out negative.
    f.rightMargin = numberOr(layout.paperWidth, 0) - f.printWidth - numberOr(layout.pictureLeft, 0);
    f.bottomMargin = numberOr(layout.paperHeight, 0) - f.printHeight - numberOr(layout.pictureTop, 0);
    return f;
}

std::optional<std::string> millimetreText(std::int64_t dots, std::int64_t dotsPerInch) {
    constexpr std::int64_t kTenthsPerInch = 254, kMostTenths = 10'000'000;
    // Beyond the limit a length may be near the largest number: it is compared before it is multiplied.
    if (dotsPerInch <= 0 || std::llabs(dots) / dotsPerInch > kMostTenths / kTenthsPerInch) return std::nullopt;
    // The length is rounded to the nearest tenth of a millimetre. 2480 dots at 300 dpi: (2480 ×
    // 254 × 2 + 300) / 600 = 2100, shown as "210.0".
    const std::int64_t tenths = (std::llabs(dots) * kTenthsPerInch * 2 + dotsPerInch) / (2 * dotsPerInch);
    if (tenths > kMostTenths) return std::nullopt;
    // Rounded halves go away from zero, so a length and its negative read alike.
    std::string text = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    // The minus sign is added only when the rounded value is non-zero, so -1 dot at 3000 dpi reads
    // "0.0".
    return dots < 0 && tenths != 0 ? "-" + text : text;
}

PreviewShape previewShape(std::int64_t paperWidth, std::int64_t paperHeight) {
    PreviewShape shape;
    std::int64_t width = kPreviewSide, height = kPreviewSide;
    // For 2480 × 3508 dots, L = 3508 and the width is 2480 × 200 / 3508 = 141 pixels, with the
    // height at 200.
    if (paperWidth < paperHeight) {
        shape.longSide = paperHeight;
        if (paperHeight > 0) width = paperWidth * kPreviewSide / paperHeight;
    } else {
        shape.longSide = paperWidth;
        if (paperWidth > 0) height = paperHeight * kPreviewSide / paperWidth;
    }
    // A page without size (no printer figures yet) still gets a preview and a usable scale.
    if (shape.longSide <= 0) shape.longSide = 1;
    // The sides are clamped to 0..200, so negative paper figures cannot give negative sizes.
    shape.width = int(std::clamp<std::int64_t>(width, 0, kPreviewSide));
    shape.height = int(std::clamp<std::int64_t>(height, 0, kPreviewSide));
    return shape;
}

// Both mappings truncate toward zero; longSide is never 0 when it comes from previewShape.
std::int64_t toPreview(std::int64_t dots, std::int64_t longSide) { return dots * kPreviewSide / longSide; }
std::int64_t previewToDots(std::int64_t pixels, std::int64_t longSide) { return pixels * longSide / kPreviewSide; }

std::int64_t linePitch(std::string_view lineGap, int fontHeight) {
    // With gap "20" and height -50, the pitch is 120 × 50 / 100 = 60. An unparsable gap counts as
    // 0.
    return (numberOr(lineGap, 0) + 100) * std::llabs(fontHeight) / 100;
}

namespace {
// Font heights beyond any real page are held back, so no drawing surface is asked for them.
int boundedHeight(std::int64_t height) { return int(std::clamp<std::int64_t>(height, -100000, 100000)); }

// The preview's font height: the screen height scaled as the page is, at least one pixel.
std::int64_t previewFontHeight(int h0, std::int64_t printerDpi, std::int64_t longSide, std::int64_t screenPpi) {
    // For -16 at 300 dpi, L 3508 and 96 ppi: -960000 / 3508 = -273, then / 96 = -2.
    std::int64_t h1 = printerDpi * h0 * kPreviewSide / longSide / screenPpi;
    // A height that truncates to 0 becomes 1, so a font is always requested.
    return h1 == 0 ? 1 : h1;
}
}  // namespace

Preview previewLayout(const LayoutTexts& layout, int pictureWidth, int pictureHeight, const FontSizes& fonts,
                      int screenPpi) {
    Preview preview;
    // Unparsable paper sizes count as 1 here, unlike the 0 used in deriveFigures.
    preview.shape = previewShape(numberOr(layout.paperWidth, 1), numberOr(layout.paperHeight, 1));
    const std::int64_t L = preview.shape.longSide;
    PageLayout& page = preview.page;
    page.outline = true;

    std::int64_t left = numberOr(layout.pictureLeft, 1), top = numberOr(layout.pictureTop, 1);
    std::int64_t width = numberOr(layout.printWidth, 1), height = numberOr(layout.printHeight, 1);
    page.source = {0, 0, pictureWidth, pictureHeight};
    // dest is the picture's rectangle in dots, from (left, top) to left + width and top + height,
    // mapped corner by corner to preview pixels.
    page.dest = {toPreview(left, L), toPreview(top, L), toPreview(left + width, L), toPreview(top + height, L)};
    page.hasPicture = !page.source.empty() && !page.dest.empty();
    page.frame = layout.showBox && !page.dest.empty();

    const std::int64_t printerDpi = numberOr(layout.printerDpi, 1);
    // A screen ppi of 0 or less divides as 1; the unmodified value is still passed to fontHeight.
    const std::int64_t ppi = screenPpi > 0 ? screenPpi : 1;
    if (layout.showTitle) {
        // The point size is converted at screen resolution, then scaled by printer dpi over L and
        // screen ppi.
        int h0 = fontHeight(fonts.titlePoints, screenPpi);
        std::int64_t h1 = previewFontHeight(h0, printerDpi, L, ppi);
        page.title = TextPlace{toPreview(numberOr(layout.titleLeft, 1), L), toPreview(numberOr(layout.titleTop, 1), L),
                               boundedHeight(h1)};
        // The label shows the screen height and the preview height, e.g. "-16 , -2".
        preview.label14 = std::to_string(h0) + " , " + std::to_string(h1);
        preview.screenPpi = screenPpi;
    }
    if (layout.showText) {
        int h0 = fontHeight(fonts.textPoints, screenPpi);
        int h1 = boundedHeight(previewFontHeight(h0, printerDpi, L, ppi));
        page.text =
            TextPlace{toPreview(numberOr(layout.textLeft, 1), L), toPreview(numberOr(layout.textTop, 1), L), h1};
        page.linePitch = linePitch(layout.lineGap, h1);
        preview.screenPpi = screenPpi;
    }
    return preview;
}

PrintedPage printedLayout(const LayoutTexts& layout, int pictureWidth, int pictureHeight, const FontSizes& fonts) {
    PrintedPage printed;
    PageLayout& page = printed.page;
    const std::int64_t left = numberOr(layout.pictureLeft, 0), top = numberOr(layout.pictureTop, 0);
    const std::int64_t size = numberOr(layout.sizePercent, 1);
    Rect& s = page.source;
    Rect& d = page.dest;
    s = {0, 0, pictureWidth, pictureHeight};
    d = {left, top, left + numberOr(layout.printWidth, 0), top + numberOr(layout.printHeight, 0)};
    // The part of the picture left of or above the paper is cut off, scaled back to picture pixels.
    // At size 0 there is nothing to scale back and nothing to print.
    bool cropImpossible = false;
    if (left < 0) {
        if (size == 0)
            cropImpossible = true;
        else
            s.left = -(left * 100 / size);
        // The printed rectangle then starts at the paper edge; its far edge and the picture's far
        // edge stay as they were.
        d.left = 0;
    }
    if (top < 0) {
        if (size == 0)
            cropImpossible = true;
        else
            s.top = -(top * 100 / size);
        d.top = 0;
    }
    page.hasPicture = !cropImpossible && !s.empty() && !d.empty();

    // The printer dpi text falls back to 1, which makes font heights near zero.
    const int dpi = int(numberOr(layout.printerDpi, 1));
    if (layout.showTitle)
        page.title =
            TextPlace{numberOr(layout.titleLeft, 1), numberOr(layout.titleTop, 1), fontHeight(fonts.titlePoints, dpi)};
    if (layout.showText) {
        int h = fontHeight(fonts.textPoints, dpi);
        page.text = TextPlace{numberOr(layout.textLeft, 1), numberOr(layout.textTop, 1), h};
        page.linePitch = linePitch(layout.lineGap, h);
    }
    // "(source corners),(page corners)", appended piece by piece.
    const std::int64_t corners[] = {s.left, s.top, s.right, s.bottom, d.left, d.top, d.right, d.bottom};
    std::string& status = printed.statusText;
    for (std::size_t i = 0; i < std::size(corners); ++i)
        status.append(i == 0 ? "(" : i == 4 ? "),(" : ",").append(std::to_string(corners[i]));
    status.append(")");
    return printed;
}

std::optional<std::string> fitSize(std::int64_t paperSide, int pictureSide) {
    if (pictureSide == 0) return std::nullopt;
    // Paper 2480 dots over a picture 1240 pixels wide gives "200" percent.
    return std::to_string(paperSide * 100 / pictureSide);
}

std::string centred(std::string_view paperSide, std::string_view printSide) {
    // Paper "2480" and print "1240" give "620".
    return std::to_string((numberOr(paperSide, 1) - numberOr(printSide, 1)) / 2);
}

std::string farEdge(std::string_view paperSide, std::string_view printSide) {
    return std::to_string(numberOr(paperSide, 1) - numberOr(printSide, 1));
}

std::string dragged(std::string_view position, std::int64_t fromPixel, std::int64_t toPixel, std::int64_t longSide) {
    // Position "100" dragged from pixel 10 to 20 with L 3508 moves 10 × 3508 / 200 = 175 dots,
    // giving "275".
    return std::to_string(numberOr(position, 0) + previewToDots(toPixel - fromPixel, longSide));
}

}  // namespace qav::print
