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
    // A counter for every 24-bit colour; the memory comes zeroed from the system and only the
    // pages of colours that occur are ever touched. A count that would pass 32 bits (a region of
    // more than four billion pixels, which only a few-bit picture can have) goes on in spill.
    struct Free {
        void operator()(std::uint32_t* p) const { std::free(p); }
    };
    constexpr std::size_t kColours = std::size_t(1) << 24;
    std::unique_ptr<std::uint32_t[], Free> table(static_cast<std::uint32_t*>(std::calloc(kColours, 4)));
    if (!table) throw Error("There is not enough memory to count the picture's colours.");
    std::unordered_map<std::uint32_t, std::uint64_t> spill;
    // Which blocks of the table hold a count, so that only those are looked through at the end.
    constexpr unsigned kBlockBits = 12;
    std::vector<bool> usedBlocks(kColours >> kBlockBits);
    const auto add = [&](std::uint32_t colour, std::uint64_t n) {
        const std::uint64_t sum = table[colour] + n;
        if (sum > 0xFFFFFFFFu) {
            spill[colour] += sum;
            table[colour] = 0;
        } else {
            table[colour] = std::uint32_t(sum);
        }
        usedBlocks[colour >> kBlockBits] = true;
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
        for (std::uint32_t c = block << kBlockBits; c < (block + 1) << kBlockBits; ++c) {
            if (table[c] == 0) continue;
            const auto spilled = spill.find(c);
            offer({Colour(c),
                   table[c] + (spilled != spill.end() ? std::exchange(spilled->second, std::uint64_t(0)) : 0)});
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
