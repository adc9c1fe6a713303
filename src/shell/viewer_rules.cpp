/*
 * Turns the viewer's numbers into text and back: box and pointer readouts in picture coordinates,
 * typed whole numbers and zoom percentages, the next zoom step, the scroll position that keeps a
 * point still while zooming, the clipboard size check and the figures for the information window.
 * The functions keep no state of their own, and sums or products that could pass the int range are
 * worked in 64 bits.
 */
#include "shell/viewer_rules.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "image/operation.h"

namespace qav {

std::string boxText(int boxX1, int boxY1, int boxX2, int boxY2, int dispPercent) {
    char text[64];
    // The box corners are held in display coordinates; toPicture turns each back into picture
    // coordinates at the current zoom, and 64 characters hold four ints of up to 11 characters
    // each with the punctuation.
    std::snprintf(text, sizeof text, "(%d,%d)-(%d,%d)", toPicture(boxX1, dispPercent), toPicture(boxY1, dispPercent),
                  toPicture(boxX2, dispPercent), toPicture(boxY2, dispPercent));
    return text;
}

std::string pointerReadout(const Picture& picture, int x, int y, int dispPercent) {
    int px = toPicture(x, dispPercent), py = toPicture(y, dispPercent);
    char text[48];
    std::snprintf(text, sizeof text, "(%d,%d) = ", px, py);
    return text + colourText(picture.read(px, py));
}

// Blanks around the number and one leading plus are dropped: "  +42 " gives 42, while "", "4x" and
// a number beyond int (which from_chars reports as out of range) give nullopt.
std::optional<int> parseWholeNumber(std::string_view text) {
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<int> displayFromTyped(int picture, int dispPercent) {
    // The division truncates toward zero: 7 at 150% gives 1050 / 100 = 10.
    std::int64_t display = std::int64_t(picture) * dispPercent / 100;
    if (display < INT32_MIN || display > INT32_MAX) return std::nullopt;
    return int(display);
}

int zoomFromText(std::string_view text) {
    auto value = parseWholeNumber(text);
    // An unreadable text, or a percentage outside kMinZoom..kMaxZoom, falls back to kDefaultZoom.
    return value && *value >= kMinZoom && *value <= kMaxZoom ? *value : kDefaultZoom;
}

// The steps must be in ascending order for the binary searches. Each notch moves one step from
// where the last one landed, and a percentage between steps goes to its neighbour: with steps
// {50,100,200} and 120, one notch up gives 200, a second finds nothing above and stops there, and
// one notch down gives 100. Nullopt only when not even the first step exists.
std::optional<int> steppedZoom(std::span<const int> steps, int percent, int notches) {
    std::optional<int> zoom;
    for (int n = 0; n < std::abs(notches); ++n) {
        const int from = zoom.value_or(percent);
        std::optional<int> next;
        if (notches > 0) {
            auto above = std::upper_bound(steps.begin(), steps.end(), from);
            if (above != steps.end()) next = *above;
        } else {
            auto below = std::lower_bound(steps.begin(), steps.end(), from);
            if (below != steps.begin()) next = *std::prev(below);
        }
        if (!next) break;
        zoom = next;
    }
    return zoom;
}

int anchoredScroll(int scroll, int pointer, int oldPercent, int newPercent) {
    const std::int64_t shown = std::int64_t(scroll) + pointer;
    // The point under the pointer scales with the zoom: scroll 100 and pointer 50 at 100% is point
    // 150, which at 200% is 300, so the new scroll is 250; max(…, 1) keeps a zero old percentage
    // from dividing by zero.
    const std::int64_t scrolled = shown * newPercent / std::max(oldPercent, 1) - pointer;
    return int(std::clamp<std::int64_t>(scrolled, 0, INT32_MAX));
}

bool fitsOnClipboard(const Picture& picture) {
    // Each 3-byte row is padded up to a multiple of 4 bytes: width 5 needs 15 bytes, counted as
    // 16.
    std::int64_t rowBytes = (std::int64_t(picture.width()) * 3 + 3) / 4 * 4;
    return rowBytes * picture.height() <= kMaxClipboardBytes;
}

namespace {
// Whole numbers (give or take what a file's fractions lose) as whole, others to one decimal.
std::string dpiText(double value) {
    char text[32];
    // 72.01 is shown as "72", 72.5 as "72.5".
    std::snprintf(text, sizeof text, std::abs(value - std::round(value)) < 0.05 ? "%.0f" : "%.1f", value);
    return text;
}
}  // namespace

InformationFigures informationFor(const Picture& picture) {
    InformationFigures f;
    // Different horizontal and vertical resolutions are shown as, for example, "72 x 96".
    if (const Resolution r = picture.resolution(); r.known())
        f.dpi = r.x == r.y ? dpiText(r.x) : dpiText(r.x) + " x " + dpiText(r.y);
    f.width = picture.width();
    f.height = picture.height();
    f.formatName = pixelFormatName(picture.format());
    f.pixels = std::int64_t(f.width) * f.height;
    int bits = 0;  // device-dependent and custom layouts count no bits
    switch (picture.format()) {
        case PixelFormat::Device:
        case PixelFormat::Custom: bits = 0; break;
        case PixelFormat::Bit15: bits = 15; break;
        default: bits = picture.bitCount(); break;
    }
    // Whole kilobytes, truncated: 1000 x 1000 pixels at 24 bits is 3,000,000 bytes, which gives
    // 2929.
    f.kilobytes = f.pixels * bits / 8 / 1024;
    return f;
}

}  // namespace qav
