#include "shell/viewer_rules.h"

#include <cctype>
#include <charconv>
#include <cstdio>

#include "image/operation.h"

namespace qav {

std::string boxText(int boxX1, int boxY1, int boxX2, int boxY2, int dispPercent) {
    char text[64];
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
    std::int64_t display = std::int64_t(picture) * dispPercent / 100;
    if (display < INT32_MIN || display > INT32_MAX) return std::nullopt;
    return int(display);
}

int zoomFromText(std::string_view text) {
    auto value = parseWholeNumber(text);
    return value && *value >= kMinZoom && *value <= kMaxZoom ? *value : kDefaultZoom;
}

bool fitsOnClipboard(const Picture& picture) {
    std::int64_t rowBytes = (std::int64_t(picture.width()) * 3 + 3) / 4 * 4;
    return rowBytes * picture.height() <= kMaxClipboardBytes;
}

InformationFigures informationFor(const Picture& picture) {
    InformationFigures f;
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
    f.kilobytes = f.pixels * bits / 8 / 1024;
    return f;
}

}  // namespace qav
