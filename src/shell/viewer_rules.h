#pragma once
// The viewer's text and number rules: colour texts, the box text, the pointer readout, the zoom value
// and the information figures. No windows here.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "colorchange/color_change.h"
#include "image/picture.h"

namespace qav {

// "(x1,y1)-(x2,y2)" with each display corner converted to picture coordinates.
std::string boxText(int boxX1, int boxY1, int boxX2, int boxY2, int dispPercent);

// "(px,py) = " and the colour text of the picture's pixel under display position (x, y).
std::string pointerReadout(const Picture& picture, int x, int y, int dispPercent);

// A whole decimal number (blanks around it allowed, optional sign), or nothing.
std::optional<int> parseWholeNumber(std::string_view text);

// A typed picture coordinate as a display coordinate; nothing when that is beyond the number range.
std::optional<int> displayFromTyped(int picture, int dispPercent);

// The zoom a "Disp [%]" text asks for: a whole number from 1 to 3200, otherwise 100.
constexpr int kMinZoom = 1, kMaxZoom = 3200, kDefaultZoom = 100;
int zoomFromText(std::string_view text);

// The zoom `notches` steps along `steps` (the "Disp [%]" list, ascending) from `percent`: up for a
// positive count, down for a negative one. A zoom between two list values takes the next one in
// that direction as its first step. Nothing when no list value lies that way.
std::optional<int> steppedZoom(std::span<const int> steps, int percent, int notches);

// The scroll position that keeps the picture point under `pointer` (a position in the visible
// area) in place when the zoom goes from `oldPercent` to `newPercent`.
int anchoredScroll(int scroll, int pointer, int oldPercent, int newPercent);

// Copy hands the clipboard one 24-bit copy of the picture; a picture whose copy would pass this size
// is refused before anything is made.
constexpr std::int64_t kMaxClipboardBytes = std::int64_t(1) << 30;
bool fitsOnClipboard(const Picture& picture);

struct InformationFigures {
    int width = 0, height = 0;
    const char* formatName = "Device";
    std::int64_t pixels = 0;
    std::int64_t kilobytes = 0;  // raw pixel data without row padding, in KB of 1024 bytes
    // Pixels per inch, "300" or "300 x 600" (across x down); empty when the file gave none.
    std::string dpi;
};
InformationFigures informationFor(const Picture& picture);

}  // namespace qav
