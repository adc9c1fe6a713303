/*
 * Checks qav::stretchSample, a nearest-neighbour copy of a source rectangle of a Picture onto a
 * destination rectangle. Only the pixels inside a given area are written, into a caller's buffer
 * with a row stride. numbered() makes each pixel's red channel its column and its green channel
 * its row, so each expected value names the source pixel it came from.
 */
#include <gtest/gtest.h>

#include <vector>

#include "image/stretch.h"

using qav::Rect;

namespace {
// A 4 × 2 picture whose red channel is the column and green channel the row.
qav::Picture numbered() {
    qav::Picture p(4, 2, qav::PixelFormat::Bit24);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) p.write(x, y, qav::rgb(x, y, 0));
    return p;
}
std::vector<std::uint32_t> sample(const qav::Picture& p, Rect source, Rect dest, Rect area) {
    // The buffer starts at 0, so pixels that are never written show as 0; the stride is the area's
    // width.
    std::vector<std::uint32_t> out(std::size_t(area.width() * area.height()), 0);
    qav::stretchSample(p, source, dest, area, out.data(), area.width());
    return out;
}
// Output pixels are the picture's colours made opaque with opaquePixel.
std::uint32_t px(int x, int y) { return qav::opaquePixel(qav::rgb(x, y, 0)); }
}  // namespace

TEST(Stretch, NearestNeighbourOfAnyRectangle) {
    qav::Picture p = numbered();
    struct Case {
        const char* name;
        Rect source, dest, area;
        std::vector<std::uint32_t> expected;
    } cases[] = {
        {"one to one",
         {0, 0, 4, 2},
         {0, 0, 4, 2},
         {0, 0, 4, 2},
         {px(0, 0), px(1, 0), px(2, 0), px(3, 0), px(0, 1), px(1, 1), px(2, 1), px(3, 1)}},
        {"doubled, part",
         {0, 0, 4, 2},
         {0, 0, 8, 4},
         {3, 1, 6, 3},
         {px(1, 0), px(2, 0), px(2, 0), px(1, 1), px(2, 1), px(2, 1)}},
        {"halved", {0, 0, 4, 2}, {0, 0, 2, 1}, {0, 0, 2, 1}, {px(0, 0), px(2, 0)}},
        {"cropped source", {2, 1, 4, 2}, {10, 10, 12, 11}, {10, 10, 12, 11}, {px(2, 1), px(3, 1)}},
        {"negative destination", {0, 0, 4, 2}, {-4, 0, 4, 2}, {0, 0, 2, 1}, {px(2, 0), px(2, 0)}},
        {"source beyond the picture is clamped",
         {2, 0, 8, 2},
         {0, 0, 6, 1},
         {0, 0, 6, 1},
         {px(2, 0), px(3, 0), px(3, 0), px(3, 0), px(3, 0), px(3, 0)}},
    };
    for (const Case& c : cases) EXPECT_EQ(sample(p, c.source, c.dest, c.area), c.expected) << c.name;
}

TEST(Stretch, EmptyInputsWriteNothing) {
    qav::Picture p = numbered();
    // A zero-width destination, and likewise an empty picture, leaves the buffer untouched.
    EXPECT_EQ(sample(p, {0, 0, 4, 2}, {0, 0, 0, 5}, {0, 0, 1, 1}), std::vector<std::uint32_t>{0});
    EXPECT_EQ(sample(qav::Picture(), {0, 0, 4, 2}, {0, 0, 1, 1}, {0, 0, 1, 1}), std::vector<std::uint32_t>{0});
}
