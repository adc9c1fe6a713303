#pragma once
// The picture the program works on: a bitmap in one of nine pixel formats, its palette and its rows.
//
// Colours are 32-bit values 0x00BBGGRR (red in the low byte). read() gives -1 outside the picture;
// write() ignores positions outside it and stores the nearest colour the format can hold.
// Rows are stored top-down, each padded to four bytes in the byte order a BMP file uses, so that a
// row can go to and come from a file in one copy.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace qav {

using Colour = std::int32_t;  // 0x00BBGGRR, or -1 for "outside the picture"
constexpr Colour kOutside = -1;

// The ordinals are shown to the user and must not change.
enum class PixelFormat : int {
    Device = 0,  // device-dependent monochrome: one bit, black and white, exact white only stays white
    Bit1 = 1,
    Bit4 = 2,
    Bit8 = 3,
    Bit15 = 4,  // 5-5-5, blue in the low bits
    Bit16 = 5,  // 5-6-5
    Bit24 = 6,  // B, G, R bytes
    Bit32 = 7,  // B, G, R, unused byte
    Custom = 8  // 16 or 32 bits with its own channel masks
};

constexpr int pixelFormatCount = 9;
int bitsPerPixel(PixelFormat format, int customBits = 32);
const char* pixelFormatName(PixelFormat format);  // "Device", "1bit", ... "Custom"

constexpr Colour rgb(int r, int g, int b) { return Colour(r | (g << 8) | (b << 16)); }
constexpr int redOf(Colour c) { return c & 0xFF; }
constexpr int greenOf(Colour c) { return (c >> 8) & 0xFF; }
constexpr int blueOf(Colour c) { return (c >> 16) & 0xFF; }

// Channel masks of a Custom picture (bits of the little-endian pixel word).
struct ChannelMasks {
    std::uint32_t red = 0, green = 0, blue = 0;
    bool operator==(const ChannelMasks&) const = default;
};

// One channel of a Custom picture: where it sits and how wide it is.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    explicit Channel(std::uint32_t m = 0);
    int to8(std::uint32_t word) const;     // scaled to 0..255, rounded
    std::uint32_t from8(int value) const;  // nearest channel value, in place
};

// How many pixels a file puts in an inch across and down; 0 where the file says nothing (or gives
// only the pixels' shape). Kept with the picture so that a scan leaves at the resolution it came in.
struct Resolution {
    double x = 0, y = 0;  // pixels per inch
    bool known() const { return x > 0 && y > 0; }
    bool operator==(const Resolution&) const = default;
};

// Pictures whose pixel data would be larger than this are refused before anything is allocated.
constexpr std::uint64_t kMaxPixelBytes = std::uint64_t(1) << 30;

struct PixelMemory {
    void operator()(std::uint8_t* p) const;
};

// Each thread keeps the memory of its last large picture for the next one. A thread that ends before
// the process calls this, or that memory stays taken until the process ends.
void releaseSparePixelMemory();

// Asks for a picture whose pixels the caller is about to write in full: they are left as the memory
// came (fresh memory is not touched twice).
struct ForOverwrite {};
inline constexpr ForOverwrite kForOverwrite{};

class Picture {
public:
    Picture() = default;
    // A picture of the given size and format, pixels zero (black or palette entry 0).
    // Throws qav::Error when the pixel data would exceed kMaxPixelBytes or a size is negative.
    Picture(int width, int height, PixelFormat format, std::vector<Colour> palette = {}, ChannelMasks masks = {},
            int customBits = 32);
    Picture(ForOverwrite, int width, int height, PixelFormat format, std::vector<Colour> palette = {},
            ChannelMasks masks = {}, int customBits = 32);

    // A moved-from picture is empty: no size, no palette, no memory.
    Picture(const Picture& other);
    Picture& operator=(const Picture& other);  // reuses this picture's memory when it is large enough
    // Takes other's size, format and palette as a copy does, but leaves the pixels to be written
    // (copyRows); a failure leaves this picture as it was.
    void assignShape(const Picture& other);
    // Rows first .. last-1 from other, which has this picture's shape.
    void copyRows(const Picture& other, int first, int last);
    Picture(Picture&& other) noexcept;
    Picture& operator=(Picture&& other) noexcept;

    int width() const { return shape_.width; }
    int height() const { return shape_.height; }
    bool empty() const { return shape_.width == 0 || shape_.height == 0; }
    PixelFormat format() const { return shape_.format; }
    int bitCount() const { return bitsPerPixel(shape_.format, shape_.customBits); }
    // index below the table size
    Colour paletteEntry(int index) const { return shape_.palette[std::size_t(index)]; }
    std::span<const Colour> palette() const { return {shape_.palette.data(), shape_.paletteSize}; }
    const ChannelMasks& masks() const { return shape_.masks; }
    std::size_t stride() const { return shape_.stride; }
    Resolution resolution() const { return shape_.resolution; }
    void setResolution(Resolution resolution) { shape_.resolution = resolution; }
    std::size_t byteCount() const { return shape_.stride * std::size_t(shape_.height); }

    static std::size_t strideFor(int width, int bits) { return (std::size_t(width) * unsigned(bits) + 31) / 32 * 4; }
    // Bytes of pixel data a picture of this size would need, computed without overflow.
    static std::uint64_t bytesFor(std::int64_t width, std::int64_t height, int bits);

    std::uint8_t* row(int y) { return data_.get() + std::size_t(y) * shape_.stride; }
    const std::uint8_t* row(int y) const { return data_.get() + std::size_t(y) * shape_.stride; }

    Colour read(int x, int y) const;
    void write(int x, int y, Colour colour);
    // The same for a position known to be inside, given its row; one format switch per call.
    Colour readInRow(const std::uint8_t* row, int x) const;
    void writeInRow(std::uint8_t* row, int x, Colour colour) const;  // writes into row only

    // Nearest palette index for a colour (first of equally near entries).
    int nearestIndex(Colour colour) const;

    // Pixels equal, same size, format, palette and masks.
    bool sameAs(const Picture& other) const;

private:
    void ensureCapacity(std::size_t bytes);

    // Everything that says how the pixel memory is read, held together so that copy and move
    // cannot leave one part behind.
    struct Shape {
        int width = 0, height = 0;
        PixelFormat format = PixelFormat::Device;
        int customBits = 32;
        std::vector<Colour> palette;  // padded to 2, 16 or 256 entries for reads
        std::size_t paletteSize = 0;  // entries given; only these are chosen by nearestIndex
        ChannelMasks masks;
        Channel red, green, blue;
        std::size_t stride = 0;
        Resolution resolution;
    };

    Shape shape_;
    std::size_t capacity_ = 0;
    std::unique_ptr<std::uint8_t, PixelMemory> data_;
    mutable std::vector<std::int32_t> nearestCache_;  // colour -> index memo for palette writes
};

// Per-format pixel access for loops that must not pay a format switch per pixel.
// Usage: withRowAccess(picture, [&](auto access) { ... access.read(row, x) ... access.write(row, x, c) });
template <PixelFormat F>
struct RowAccess {
    const Picture* picture;
    Colour read(const std::uint8_t* row, int x) const;
    void write(std::uint8_t* row, int x, Colour c) const;
};

template <PixelFormat F>
inline Colour RowAccess<F>::read(const std::uint8_t* row, int x) const {
    if constexpr (F == PixelFormat::Bit24) {
        const std::uint8_t* p = row + std::size_t(x) * 3;
        return rgb(p[2], p[1], p[0]);
    } else if constexpr (F == PixelFormat::Bit32) {
        const std::uint8_t* p = row + std::size_t(x) * 4;
        return rgb(p[2], p[1], p[0]);
    } else if constexpr (F == PixelFormat::Bit8) {
        return picture->paletteEntry(row[x]);
    } else if constexpr (F == PixelFormat::Bit15 || F == PixelFormat::Bit16) {
        unsigned w = unsigned(row[std::size_t(x) * 2]) | unsigned(row[std::size_t(x) * 2 + 1]) << 8;
        if constexpr (F == PixelFormat::Bit15)
            return rgb(int((w >> 10) & 31) << 3, int((w >> 5) & 31) << 3, int(w & 31) << 3);
        else
            return rgb(int((w >> 11) & 31) << 3, int((w >> 5) & 63) << 2, int(w & 31) << 3);
    } else {
        return picture->readInRow(row, x);
    }
}

template <PixelFormat F>
inline void RowAccess<F>::write(std::uint8_t* row, int x, Colour c) const {
    if constexpr (F == PixelFormat::Bit24) {
        std::uint8_t* p = row + std::size_t(x) * 3;
        p[0] = std::uint8_t(blueOf(c));
        p[1] = std::uint8_t(greenOf(c));
        p[2] = std::uint8_t(redOf(c));
    } else if constexpr (F == PixelFormat::Bit32) {
        std::uint8_t* p = row + std::size_t(x) * 4;
        p[0] = std::uint8_t(blueOf(c));
        p[1] = std::uint8_t(greenOf(c));
        p[2] = std::uint8_t(redOf(c));
        p[3] = 0;
    } else if constexpr (F == PixelFormat::Bit15 || F == PixelFormat::Bit16) {
        unsigned w;
        if constexpr (F == PixelFormat::Bit15)
            w = unsigned(redOf(c) >> 3) << 10 | unsigned(greenOf(c) >> 3) << 5 | unsigned(blueOf(c) >> 3);
        else
            w = unsigned(redOf(c) >> 3) << 11 | unsigned(greenOf(c) >> 2) << 5 | unsigned(blueOf(c) >> 3);
        row[std::size_t(x) * 2] = std::uint8_t(w);
        row[std::size_t(x) * 2 + 1] = std::uint8_t(w >> 8);
    } else if constexpr (F == PixelFormat::Bit8) {
        row[x] = std::uint8_t(picture->nearestIndex(c));
    } else {
        picture->writeInRow(row, x, c);
    }
}

// Calls fn with the RowAccess that fits the picture's format.
template <typename Fn>
decltype(auto) withRowAccess(const Picture& picture, Fn&& fn) {
    switch (picture.format()) {
        case PixelFormat::Bit24: return fn(RowAccess<PixelFormat::Bit24>{&picture});
        case PixelFormat::Bit32: return fn(RowAccess<PixelFormat::Bit32>{&picture});
        case PixelFormat::Bit8: return fn(RowAccess<PixelFormat::Bit8>{&picture});
        case PixelFormat::Bit15: return fn(RowAccess<PixelFormat::Bit15>{&picture});
        case PixelFormat::Bit16: return fn(RowAccess<PixelFormat::Bit16>{&picture});
        default: return fn(RowAccess<PixelFormat::Custom>{&picture});
    }
}

// The picture redrawn in another format, each pixel the nearest colour the new format holds; the
// resolution stays.
Picture convertPicture(const Picture& source, PixelFormat format, std::vector<Colour> palette = {});

}  // namespace qav
