/*
 * Tests for Picture, the in-memory image whose pixel format decides how many bits each pixel keeps
 * and how a written colour is turned into stored bits. The parameterised WriteRule suite writes
 * one colour into a 3 x 2 picture of each format and checks the colour that reads back, both
 * through Picture::write/read and through the per-format row accessor that withRowAccess hands
 * out. Other tests pin down reads and writes outside the picture, choosing among palette entries,
 * the pixel-memory cap, copy and move, memory reuse on copy and on exit, copying when memory runs
 * short, and convertPicture.
 */
#include <gtest/gtest.h>

#include "image/error.h"
#include "image/picture.h"
#include "memory_limit.h"
#include "test_pictures.h"

using namespace qav;

namespace {

// Sixteen palette entries used by the Bit4 cases: the nearest-entry case must land on one of them.
const std::vector<Colour> kStandard16 = {rgb(0, 0, 0),       rgb(128, 0, 0),   rgb(0, 128, 0),   rgb(128, 128, 0),
                                         rgb(0, 0, 128),     rgb(128, 0, 128), rgb(0, 128, 128), rgb(128, 128, 128),
                                         rgb(192, 192, 192), rgb(255, 0, 0),   rgb(0, 255, 0),   rgb(255, 255, 0),
                                         rgb(0, 0, 255),     rgb(255, 0, 255), rgb(0, 255, 255), rgb(255, 255, 255)};

// One write case: the picture's format and what it needs (palette, channel masks, bits per pixel
// for Custom), the colour written and the colour that must read back.
struct WriteCase {
    const char* name;
    PixelFormat format;
    std::vector<Colour> palette;
    ChannelMasks masks;
    int customBits;
    Colour written;
    Colour expected;
};

// gtest calls this to print a parameter, so a failing case shows its name and not the struct's raw
// bytes.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class WriteRule : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteRule, StoresTheNearestColourTheFormatHolds) {
    const WriteCase& c = GetParam();
    Picture p(3, 2, c.format, c.palette, c.masks, c.customBits);
    p.write(1, 1, c.written);
    EXPECT_EQ(p.read(1, 1), c.expected);
    // Both neighbours are still unwritten, so they must read the same; with packed formats such as
    // Bit1 and Bit4 this catches a write that spilled into the adjacent bits.
    EXPECT_EQ(p.read(0, 1), p.read(2, 1)) << "neighbours untouched";
    // Through the per-format row access as well.
    Picture q(3, 2, c.format, c.palette, c.masks, c.customBits);
    // The lambda takes auto, so it is instantiated for whichever accessor type withRowAccess
    // passes for this picture's format; writing through q.row(1) at column 1 must match
    // Picture::write.
    withRowAccess(q, [&](auto access) { access.write(q.row(1), 1, c.written); });
    EXPECT_EQ(q.read(1, 1), c.expected);
    // Reads back through the same accessor, so both its read and its write are checked against the
    // expected colour.
    withRowAccess(q, [&](auto access) { EXPECT_EQ(access.read(q.row(1), 1), c.expected); });
}

// Expected colours trace the packing. bit15 keeps 5 bits per channel: 15, 16 and 17 become 8, 16
// and 16. bit16 keeps 6 bits of green: 7, 7 and 9 become 0, 4 and 8. custom16FourBits keeps one
// nibble and repeats it when read: 136 is 0x88 and stays, 20 is 0x14 and reads as 0x11, which is
// 17. bit8Grey lands on grey 20, the mean of 10, 20 and 30.
INSTANTIATE_TEST_SUITE_P(
    Formats, WriteRule,
    testing::Values(
        WriteCase{"bit24", PixelFormat::Bit24, {}, {}, 32, rgb(1, 2, 3), rgb(1, 2, 3)},
        WriteCase{"bit32", PixelFormat::Bit32, {}, {}, 32, rgb(250, 0, 7), rgb(250, 0, 7)},
        WriteCase{"bit24TopByteDropped", PixelFormat::Bit24, {}, {}, 32, Colour(0x12345678), Colour(0x345678)},
        WriteCase{"bit15LowBitsDropped", PixelFormat::Bit15, {}, {}, 32, rgb(255, 255, 255), rgb(248, 248, 248)},
        WriteCase{"bit15", PixelFormat::Bit15, {}, {}, 32, rgb(15, 16, 17), rgb(8, 16, 16)},
        WriteCase{"bit16GreenKeepsSixBits", PixelFormat::Bit16, {}, {}, 32, rgb(255, 255, 255), rgb(248, 252, 248)},
        WriteCase{"bit16", PixelFormat::Bit16, {}, {}, 32, rgb(7, 7, 9), rgb(0, 4, 8)},
        WriteCase{"bit1Light",
                  PixelFormat::Bit1,
                  {rgb(0, 0, 0), rgb(255, 255, 255)},
                  {},
                  32,
                  rgb(254, 254, 254),
                  rgb(255, 255, 255)},
        WriteCase{"bit1Dark", PixelFormat::Bit1, {rgb(0, 0, 0), rgb(255, 255, 255)}, {}, 32, rgb(90, 90, 90), 0},
        WriteCase{"deviceKeepsOnlyExactWhite", PixelFormat::Device, {}, {}, 32, rgb(254, 254, 254), 0},
        WriteCase{"deviceWhite", PixelFormat::Device, {}, {}, 32, rgb(255, 255, 255), rgb(255, 255, 255)},
        WriteCase{"bit4Nearest", PixelFormat::Bit4, kStandard16, {}, 32, rgb(140, 10, 0), rgb(128, 0, 0)},
        WriteCase{"bit4Exact", PixelFormat::Bit4, kStandard16, {}, 32, rgb(0, 255, 255), rgb(0, 255, 255)},
        WriteCase{"bit8Grey", PixelFormat::Bit8, qavtest::greyPalette(256), {}, 32, rgb(10, 20, 30), rgb(20, 20, 20)},
        WriteCase{"custom32TenBits",
                  PixelFormat::Custom,
                  {},
                  {0x3FF00000, 0x000FFC00, 0x000003FF},
                  32,
                  rgb(255, 128, 0),
                  rgb(255, 128, 0)},
        WriteCase{"custom16FourBits",
                  PixelFormat::Custom,
                  {},
                  {0x0F00, 0x00F0, 0x000F},
                  16,
                  rgb(255, 136, 20),
                  rgb(255, 136, 17)},
        WriteCase{"customBgrSwapped",
                  PixelFormat::Custom,
                  {},
                  {0x000000FF, 0x0000FF00, 0x00FF0000},
                  32,
                  rgb(1, 2, 3),
                  rgb(1, 2, 3)}),
    [](const testing::TestParamInfo<WriteCase>& param) { return std::string(param.param.name); });

// Each listed coordinate lies outside the 4 x 3 picture on some side. Reads must return kOutside,
// and writes must leave every pixel as it was.
TEST(Picture, OutsideReadsMinusOneAndWritesAreIgnored) {
    Picture p = qavtest::patterned(4, 3, PixelFormat::Bit24);
    Picture before = p;
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {-5, 99}}) {
        EXPECT_EQ(p.read(x, y), kOutside);
        p.write(x, y, rgb(9, 9, 9));
    }
    EXPECT_TRUE(p.sameAs(before));
    // A default-constructed picture has no pixels and reports the Device format.
    Picture empty;
    EXPECT_EQ(empty.read(0, 0), kOutside);
    EXPECT_EQ(empty.format(), PixelFormat::Device);
}

// Entries 1 and 2 hold the same colour, and 15 is 5 from both entry 1 and entry 3, so both lookups
// check that a tie goes to the lowest index.
TEST(Picture, NearestPaletteEntryIsTheFirstOfEquals) {
    Picture p(1, 1, PixelFormat::Bit8, {rgb(0, 0, 0), rgb(10, 10, 10), rgb(10, 10, 10), rgb(20, 20, 20)});
    EXPECT_EQ(p.nearestIndex(rgb(11, 11, 11)), 1);
    EXPECT_EQ(p.nearestIndex(rgb(15, 15, 15)), 1);  // as near to 1 as to 3: the first wins
    EXPECT_EQ(p.palette().size(), 4u);
}

// Index 200 is stored directly, past the single palette entry, and must read as 0 (black). The
// writer only ever picks real entries, so black written still stores white.
TEST(Picture, IndexesBeyondAShortPaletteReadBlack) {
    Picture p(2, 1, PixelFormat::Bit8, {rgb(255, 255, 255)});
    p.row(0)[1] = 200;
    EXPECT_EQ(p.read(1, 0), 0);
    p.write(0, 0, rgb(0, 0, 0));  // the only entry is white: nearest is still white
    EXPECT_EQ(p.read(0, 0), rgb(255, 255, 255));
}

// 20000 x 20000 at 3 bytes is 1.2e9 bytes, above the 1 GiB cap, so it throws. At 1 bit per pixel
// it is 2500 bytes a row, about 50 MB, and is allowed. A negative width is refused. bytesFor at
// the largest int sizes must report more than the cap.
TEST(Picture, RefusesPixelDataAboveOneGibibyte) {
    EXPECT_THROW(Picture(20000, 20000, PixelFormat::Bit24), Error);
    EXPECT_THROW(Picture(-1, 5, PixelFormat::Bit24), Error);
    EXPECT_NO_THROW(Picture(20000, 20000, PixelFormat::Bit1));
    EXPECT_GT(Picture::bytesFor(2147483647, 2147483647, 32), kMaxPixelBytes);
}

// Every way of copying or moving a picture carries all of it; a moved-from picture is empty.
enum class Transfer { CopyConstruct, CopyAssign, MoveConstruct, MoveAssign };

// Applies one kind of transfer to source. The assignment cases first build a different 3 x 7 Bit4
// picture with its own palette, so the assignment must replace size, format and palette, not just
// the pixels.
Picture transferred(Transfer transfer, Picture& source) {
    switch (transfer) {
        case Transfer::CopyConstruct: return Picture(source);
        case Transfer::MoveConstruct: return Picture(std::move(source));
        case Transfer::CopyAssign: {
            Picture target = qavtest::patterned(3, 7, PixelFormat::Bit4, qavtest::greyPalette(16));
            target = source;
            return target;
        }
        case Transfer::MoveAssign: {
            Picture target = qavtest::patterned(3, 7, PixelFormat::Bit4, qavtest::greyPalette(16));
            target = std::move(source);
            return target;
        }
    }
    // Reached only for a value outside the four enumerators.
    return {};
}

TEST(Picture, CopyAndMoveCarryTheWholePicture) {
    // The samples cover a palette, custom masks with 16 bits per pixel, packed 1-bit rows and
    // plain 24-bit pixels.
    const Picture samples[] = {
        qavtest::patterned(5, 4, PixelFormat::Bit8, qavtest::greyPalette(7)),
        qavtest::patterned(6, 3, PixelFormat::Custom, {}, {0x0F00, 0x00F0, 0x000F}, 16),
        qavtest::patterned(9, 2, PixelFormat::Bit1, {rgb(0, 0, 0), rgb(255, 255, 255)}),
        qavtest::patterned(4, 4, PixelFormat::Bit24),
    };
    for (Transfer transfer :
         {Transfer::CopyConstruct, Transfer::CopyAssign, Transfer::MoveConstruct, Transfer::MoveAssign}) {
        for (const Picture& sample : samples) {
            SCOPED_TRACE(testing::Message()
                         << "transfer " << int(transfer) << ", " << pixelFormatName(sample.format()));
            // A fresh copy for each round, because a move empties source.
            Picture source = sample;
            Picture target = transferred(transfer, source);
            EXPECT_TRUE(target.sameAs(sample));
            EXPECT_EQ(target.masks(), sample.masks());
            EXPECT_EQ(target.stride(), sample.stride());
            // A palette write in the target picks from the palette that came along.
            target.write(0, 0, sample.read(1, 1));
            EXPECT_EQ(target.read(0, 0), sample.read(1, 1));
            bool moved = transfer == Transfer::MoveConstruct || transfer == Transfer::MoveAssign;
            if (moved) {
                EXPECT_TRUE(source.empty());
                EXPECT_EQ(source.width(), 0);
                EXPECT_EQ(source.height(), 0);
                EXPECT_EQ(source.byteCount(), 0u);
                EXPECT_TRUE(source.palette().empty());
                EXPECT_EQ(source.read(0, 0), kOutside);
                // The moved-from picture is empty, so (0, 0) is outside and the write is dropped.
                source.write(0, 0, 0);  // ignored, not a write through a null row
                source = sample;        // a moved-from picture takes a new one
                EXPECT_TRUE(source.sameAs(sample));
            } else {
                // The target was written at (0, 0) above, so a source that still matches sample
                // shows the two do not share pixels.
                EXPECT_TRUE(source.sameAs(sample)) << "the copy shares no memory with its source";
            }
        }
    }
}

// Assigning a picture of the same size and format must keep the target's pixel buffer: row(0)
// points to the same address after the copy.
TEST(Picture, CopyReusesTheTargetsMemory) {
    Picture source = qavtest::patterned(50, 40, PixelFormat::Bit24);
    Picture copy(50, 40, PixelFormat::Bit24);
    const std::uint8_t* memory = copy.row(0);
    copy = source;
    EXPECT_EQ(copy.row(0), memory);
    EXPECT_TRUE(copy.sameAs(source));
}

// A large picture's memory is kept for the next one when it goes. A picture that lives to the end of
// the program goes after the thread's own objects and must still be able to hand its memory back.
TEST(Picture, LargePicturesOutlivingTheThreadExitCleanly) {
    // The block runs in a child process: the static picture is destroyed at std::exit after
    // thread-level objects, and the child must still exit with code 0.
    EXPECT_EXIT(
        {
            static Picture lastsToTheEnd(2000, 2000, PixelFormat::Bit24);
            { Picture goesFirst(2000, 2000, PixelFormat::Bit24); }  // leaves its memory spare
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

#if !defined(__SANITIZE_ADDRESS__)
// With too little memory for the copy, the target keeps its own size and pixels.
TEST(Picture, AFailedCopyLeavesTheTargetWhole) {
    // 8000 x 8000 x 3 bytes is 192,000,000 bytes, well above the 64 MiB limit set below.
    Picture big(8000, 8000, PixelFormat::Bit24);  // 192 MB
    Picture target = qavtest::patterned(10, 10, PixelFormat::Bit24);
    Picture before = target;
    // The copy must fail under the limit, and the assertion stops the test if it somehow succeeds;
    // afterwards target must equal its own earlier copy.
    ASSERT_TRUE(qavtest::runsOutOfMemory(std::size_t(64) << 20, [&] { target = big; }));
    EXPECT_TRUE(target.sameAs(before));
}
#endif

TEST(Picture, ConvertKeepsSizeAndMapsEachPixel) {
    Picture source = qavtest::patterned(9, 5, PixelFormat::Bit24);
    // Each 24-bit pixel maps to its nearest entry in a 256-level grey palette; width and format
    // must come through.
    Picture grey = convertPicture(source, PixelFormat::Bit8, qavtest::greyPalette(256));
    ASSERT_EQ(grey.width(), 9);
    ASSERT_EQ(grey.format(), PixelFormat::Bit8);
    // Every grey entry fits in 24 bits, so converting back must reproduce each grey pixel exactly.
    Picture back = convertPicture(grey, PixelFormat::Bit24);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x) EXPECT_EQ(back.read(x, y), grey.read(x, y));
}

}  // namespace
