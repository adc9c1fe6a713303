#pragma once
// What the colour-change window's side panel shows of a picture: how many pixels each row of the
// table takes, the picture's most frequent colours, and the change drawn over a view without
// changing the picture.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "colorchange/color_change.h"
#include "image/operation.h"
#include "image/picture.h"
#include "image/stretch.h"

namespace qav {

// Pixels of the region (clipped to the picture) per row that takes them, as a change would: each
// pixel counted once, for the first row that matches.
RowCounts countRows(const Picture& picture, const OperationRegion& region, const ColorChangeRule& rule);

struct ColourCount {
    Colour colour;
    std::uint64_t count;
    bool operator==(const ColourCount&) const = default;
};

// The region's most frequent colours (as read), at most limit of them, most frequent first and, at
// equal counts, lower colour values first. Ends early with an empty list when stop becomes true.
std::vector<ColourCount> mostFrequentColours(const Picture& picture, const OperationRegion& region, std::size_t limit,
                                             const std::atomic<bool>& stop);

// The stretch copy (see stretchSample) of the picture as rule would change the region: pixels whose
// picture position lies in the region take the rule, the others are drawn as they are. rule's
// targets are to be those the picture stores (ColorChangeRule::storeTargetsAs). Only the area is
// worked on, so the cost follows the view, not the picture.
void sampleChanged(const Picture& picture, const OperationRegion& region, const ColorChangeRule& rule,
                   const Rect& source, const Rect& dest, const Rect& area, std::uint32_t* out, std::ptrdiff_t stride);

}  // namespace qav
