#include "colorchange/table_survey.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <utility>

#include "image/error.h"

namespace qav {

namespace {

// The region's part inside the picture; empty when they do not meet.
OperationRegion clipped(const Picture& picture, const OperationRegion& region) {
    OperationRegion r{std::max(region.XStart, 0), std::min(region.XEnd, picture.width()), std::max(region.YStart, 0),
                      std::min(region.YEnd, picture.height())};
    if (r.XStart >= r.XEnd || r.YStart >= r.YEnd) return {};
    return r;
}

// Where a colour's counter sits: the high four bits of each channel first, so that alike colours,
// as neighbouring pixels of a photo mostly are, count in the same few pages of the table.
std::uint32_t counterOf(std::uint32_t colour) {
    const std::uint32_t high = colour >> 4 & 0x0F0F0F, low = colour & 0x0F0F0F;
    return (high & 0xF) << 20 | (high >> 8 & 0xF) << 16 | (high >> 16) << 12 | (low & 0xF) << 8 |
           (low >> 8 & 0xF) << 4 | low >> 16;
}
std::uint32_t colourOfCounter(std::uint32_t counter) {
    const std::uint32_t high = (counter >> 20 & 0xF) | (counter >> 16 & 0xF) << 8 | (counter >> 12 & 0xF) << 16;
    const std::uint32_t low = (counter >> 8 & 0xF) | (counter >> 4 & 0xF) << 8 | (counter & 0xF) << 16;
    return high << 4 | low;
}

}  // namespace

RowCounts countRows(const Picture& picture, const OperationRegion& region, const ColorChangeRule& rule) {
    RowCounts counts{};
    const OperationRegion r = clipped(picture, region);
    if (r.XStart == r.XEnd) return counts;
    if (picture.format() == PixelFormat::Bit24) {
        for (int y = r.YStart; y < r.YEnd; ++y) rule.countBit24Row(picture.row(y), r.XStart, r.XEnd, counts);
        return counts;
    }
    withRowAccess(picture, [&](auto access) {
        for (int y = r.YStart; y < r.YEnd; ++y) {
            const std::uint8_t* row = picture.row(y);
            for (int x = r.XStart; x < r.XEnd; ++x) ++counts[std::size_t(rule.rowOf(access.read(row, x)))];
        }
    });
    return counts;
}

std::vector<ColourCount> mostFrequentColours(const Picture& picture, const OperationRegion& region, std::size_t limit,
                                             const std::atomic<bool>& stop) {
    const OperationRegion r = clipped(picture, region);
    if (r.XStart == r.XEnd || limit == 0) return {};
    // A 16-bit counter for every 24-bit colour (32 MB); the memory comes zeroed from the system and
    // only the pages of colours that occur are ever touched. A count that would pass 16 bits goes
    // on in spill, which a colour reaches once in 65536 pixels at most.
    struct Free {
        void operator()(std::uint16_t* p) const { std::free(p); }
    };
    constexpr std::size_t kColours = std::size_t(1) << 24;
    std::unique_ptr<std::uint16_t[], Free> table(static_cast<std::uint16_t*>(std::calloc(kColours, 2)));
    if (!table) throw Error("There is not enough memory to count the picture's colours.");
    std::unordered_map<std::uint32_t, std::uint64_t> spill;
    // Which blocks of the table hold a count, so that only those are looked through at the end.
    constexpr unsigned kBlockBits = 12;
    std::vector<std::uint8_t> usedBlocks(kColours >> kBlockBits);
    const auto add = [&](std::uint32_t colour, std::uint64_t n) {
        const std::uint32_t counter = counterOf(colour);
        const std::uint64_t sum = table[counter] + n;
        if (sum > 0xFFFF) {
            spill[colour] += sum;
            table[counter] = 0;
        } else {
            table[counter] = std::uint16_t(sum);
        }
        usedBlocks[counter >> kBlockBits] = 1;
    };
    withRowAccess(picture, [&](auto access) {
        for (int y = r.YStart; y < r.YEnd; ++y) {
            if (stop.load(std::memory_order_relaxed)) return;
            const std::uint8_t* row = picture.row(y);
            // Runs of one colour (flat areas) are added at once.
            std::uint32_t last = std::uint32_t(access.read(row, r.XStart));
            std::uint64_t run = 0;
            for (int x = r.XStart; x < r.XEnd; ++x) {
                const auto colour = std::uint32_t(access.read(row, x));
                if (colour != last) {
                    add(last, run);
                    last = colour;
                    run = 0;
                }
                ++run;
            }
            add(last, run);
        }
    });
    if (stop.load()) return {};
    // The most frequent first; equal counts by colour value.
    const auto before = [](const ColourCount& a, const ColourCount& b) {
        return a.count != b.count ? a.count > b.count : a.colour < b.colour;
    };
    std::vector<ColourCount> best;  // a heap whose top is the least of the best
    const auto offer = [&](ColourCount c) {
        if (best.size() < limit) {
            best.push_back(c);
            std::push_heap(best.begin(), best.end(), before);
        } else if (before(c, best.front())) {
            std::pop_heap(best.begin(), best.end(), before);
            best.back() = c;
            std::push_heap(best.begin(), best.end(), before);
        }
    };
    for (std::uint32_t block = 0; block < usedBlocks.size(); ++block) {
        if (!usedBlocks[block]) continue;
        for (std::uint32_t counter = block << kBlockBits; counter < (block + 1) << kBlockBits; ++counter) {
            if (table[counter] == 0) continue;
            const std::uint32_t c = colourOfCounter(counter);
            const auto spilled = spill.find(c);
            offer({Colour(c), std::uint64_t(table[counter]) +
                                  (spilled != spill.end() ? std::exchange(spilled->second, std::uint64_t(0)) : 0)});
        }
    }
    for (const auto& [colour, count] : spill)
        if (count) offer({Colour(colour), count});
    std::sort(best.begin(), best.end(), before);
    return best;
}

void sampleChanged(const Picture& picture, const OperationRegion& region, const ColorChangeRule& rule,
                   const Rect& source, const Rect& dest, const Rect& area, std::uint32_t* out, std::ptrdiff_t stride) {
    stretchSample(picture, source, dest, area, out, stride);
    const OperationRegion r = clipped(picture, region);
    if (r.XStart == r.XEnd || picture.empty() || source.empty() || dest.empty() || area.empty()) return;
    // The columns that show the region's columns lie together, since the source column only grows
    // with the destination column.
    const auto columnOf = [&](std::int64_t d) {
        return stretchSourceIndex(d, dest.left, dest.width(), source.left, source.width(), picture.width());
    };
    std::int64_t first = area.left, last = area.right;
    while (first < last && columnOf(first) < r.XStart) ++first;
    while (last > first && columnOf(last - 1) >= r.XEnd) --last;
    if (first == last) return;
    for (std::int64_t d = area.top; d < area.bottom; ++d) {
        const int y = stretchSourceIndex(d, dest.top, dest.height(), source.top, source.height(), picture.height());
        if (y < r.YStart || y >= r.YEnd) continue;
        rule.applyToScreenPixels(out + (d - area.top) * stride + (first - area.left), std::size_t(last - first));
    }
}

}  // namespace qav
