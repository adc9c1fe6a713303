#include "image/picture.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include <malloc.h>
#include <sys/mman.h>

#include "image/colour_distance.h"
#include "image/error.h"

namespace qav {

int bitsPerPixel(PixelFormat format, int customBits) {
    switch (format) {
        case PixelFormat::Device:
        case PixelFormat::Bit1: return 1;
        case PixelFormat::Bit4: return 4;
        case PixelFormat::Bit8: return 8;
        case PixelFormat::Bit15:
        case PixelFormat::Bit16: return 16;
        case PixelFormat::Bit24: return 24;
        case PixelFormat::Bit32: return 32;
        case PixelFormat::Custom: return customBits;
    }
    return 0;
}

const char* pixelFormatName(PixelFormat format) {
    static const char* const names[pixelFormatCount] = {"Device", "1bit",  "4bit",  "8bit",  "15bit",
                                                        "16bit",  "24bit", "32bit", "Custom"};
    return names[int(format)];
}

Channel::Channel(std::uint32_t m) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    bits = std::countr_one(m >> shift);  // a mask with holes counts up to its first gap
    if (bits > 16) {                     // keep the arithmetic in range; the top 16 bits carry the colour
        shift += bits - 16;
        bits = 16;
    }
}

int Channel::to8(std::uint32_t word) const {
    if (bits == 0) return 0;
    std::uint32_t max = (1u << bits) - 1;
    std::uint32_t v = (word >> shift) & max;
    return int((v * 255 + max / 2) / max);
}

std::uint32_t Channel::from8(int value) const {
    if (bits == 0) return 0;
    std::uint32_t max = (1u << bits) - 1;
    return ((std::uint32_t(value) * max + 127) / 255) << shift;
}

std::uint64_t Picture::bytesFor(std::int64_t width, std::int64_t height, int bits) {
    if (width <= 0 || height <= 0) return 0;
    std::uint64_t stride = (std::uint64_t(width) * std::uint64_t(bits) + 31) / 32 * 4;
    // width and height are at most 2^31, so stride * height stays below 2^64 for bits <= 32
    return stride * std::uint64_t(height);
}

Picture::Picture(int width, int height, PixelFormat format, std::vector<Colour> palette, ChannelMasks masks,
                 int customBits)
    : Picture(kForOverwrite, width, height, format, std::move(palette), masks, customBits) {
    if (byteCount()) std::memset(data_.get(), 0, byteCount());
}

Picture::Picture(ForOverwrite, int width, int height, PixelFormat format, std::vector<Colour> palette,
                 ChannelMasks masks, int customBits) {
    if (width < 0 || height < 0) throw Error("The picture size is invalid.");
    shape_.width = width;
    shape_.height = height;
    shape_.format = format;
    shape_.customBits = customBits;
    shape_.palette = std::move(palette);
    if (format == PixelFormat::Custom) {
        if (customBits != 16 && customBits != 32) throw Error("The picture's pixel layout is not supported.");
        shape_.masks = masks;
        shape_.red = Channel(masks.red);
        shape_.green = Channel(masks.green);
        shape_.blue = Channel(masks.blue);
    }
    if (format == PixelFormat::Device) shape_.palette = {rgb(0, 0, 0), rgb(255, 255, 255)};
    if (bytesFor(width, height, bitCount()) > kMaxPixelBytes)
        throw Error("The picture is too large: " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels need more than 1 GiB of memory.");
    // Reads go through a table of the full size; indexes beyond the given palette read as black.
    std::size_t tableSize = format == PixelFormat::Bit1     ? 2
                            : format == PixelFormat::Bit4   ? 16
                            : format == PixelFormat::Bit8   ? 256
                            : format == PixelFormat::Device ? 2
                                                            : 0;
    shape_.paletteSize = std::min(shape_.palette.size(), tableSize);
    shape_.palette.resize(tableSize, 0);
    shape_.stride = strideFor(width, bitCount());
    ensureCapacity(byteCount());
}

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

// The memory of the last large picture that went, kept for the next picture of about its size:
// opening picture after picture then fills memory that is already mapped instead of fresh pages,
// whose first touch costs as much as the decode. At most one picture's memory is kept.
// It has no destructor on purpose: pictures with static lifetime go after the thread's own objects
// at exit, and must still find it usable; the system takes the memory back then.
struct SpareMemory {
    void* block = nullptr;
    std::size_t bytes = 0;
};
thread_local SpareMemory spare;

void* takeSpare(std::size_t bytes) {
    if (!spare.block || spare.bytes < bytes || spare.bytes - bytes > spare.bytes / 4) return nullptr;
    void* block = spare.block;
    spare.block = nullptr;
    return block;
}

}  // namespace

void PixelMemory::operator()(std::uint8_t* p) const {
    const std::size_t bytes = p ? ::malloc_usable_size(p) : 0;
    if (bytes < kHugePage) return std::free(p);
    std::free(spare.block);
    spare.block = p;
    spare.bytes = bytes;
}

void releaseSparePixelMemory() {
    std::free(std::exchange(spare.block, nullptr));
    spare.bytes = 0;
}

namespace {
// Large pictures live in 2 MiB-aligned memory that the kernel may back with huge pages: touching
// fresh memory page by page costs more than the copy or the decode that fills it.
std::uint8_t* allocatePixels(std::size_t bytes) {
    void* p = nullptr;
    if (bytes >= kHugePage && (p = takeSpare(bytes)) != nullptr) return static_cast<std::uint8_t*>(p);
    if (bytes >= kHugePage) {
        p = std::aligned_alloc(kHugePage, (bytes + kHugePage - 1) / kHugePage * kHugePage);
#ifdef MADV_HUGEPAGE
        if (p) ::madvise(p, bytes, MADV_HUGEPAGE);
#endif
    } else {
        p = std::malloc(bytes);
    }
    if (!p) throw std::bad_alloc();
    return static_cast<std::uint8_t*>(p);
}
}  // namespace

// Keeps the memory when it fits (so the undo copy is not touched afresh each time). A new buffer is
// made before the old one goes, so a failure leaves the picture as it was.
void Picture::ensureCapacity(std::size_t need) {
    if (need <= capacity_ && need >= capacity_ / 2) return;
    std::unique_ptr<std::uint8_t, PixelMemory> fresh(need ? allocatePixels(need) : nullptr);
    data_ = std::move(fresh);
    capacity_ = need;
}

Picture::Picture(const Picture& other) { *this = other; }

Picture& Picture::operator=(const Picture& other) {
    if (this == &other) return *this;
    assignShape(other);
    copyRows(other, 0, height());
    return *this;
}

void Picture::assignShape(const Picture& other) {
    if (this == &other) return;
    // Everything that can fail comes first, so a failure leaves this picture whole.
    Shape shape = other.shape_;
    ensureCapacity(other.byteCount());
    shape_ = std::move(shape);
    nearestCache_.clear();
}

void Picture::copyRows(const Picture& other, int first, int last) {
    if (first < last) std::memcpy(row(first), other.row(first), std::size_t(last - first) * stride());
}

Picture::Picture(Picture&& other) noexcept { *this = std::move(other); }

Picture& Picture::operator=(Picture&& other) noexcept {
    if (this == &other) return *this;
    shape_ = std::exchange(other.shape_, Shape());
    capacity_ = std::exchange(other.capacity_, 0);
    data_ = std::move(other.data_);
    nearestCache_ = std::move(other.nearestCache_);  // it belongs to the palette that came along
    other.nearestCache_.clear();
    return *this;
}

Colour Picture::read(int x, int y) const {
    if (x < 0 || y < 0 || x >= shape_.width || y >= shape_.height) return kOutside;
    return readInRow(row(y), x);
}

void Picture::write(int x, int y, Colour colour) {
    if (x < 0 || y < 0 || x >= shape_.width || y >= shape_.height) return;
    writeInRow(row(y), x, colour);
}

static std::uint32_t loadWord(const std::uint8_t* p, int bytes) {
    std::uint32_t w = 0;
    for (int i = bytes - 1; i >= 0; --i) w = w << 8 | p[i];
    return w;
}

Colour Picture::readInRow(const std::uint8_t* r, int x) const {
    switch (shape_.format) {
        case PixelFormat::Device:
        case PixelFormat::Bit1: return shape_.palette[(r[x >> 3] >> (7 - (x & 7))) & 1];
        case PixelFormat::Bit4: return shape_.palette[(r[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
        case PixelFormat::Bit8: return RowAccess<PixelFormat::Bit8>{this}.read(r, x);
        case PixelFormat::Bit15: return RowAccess<PixelFormat::Bit15>{this}.read(r, x);
        case PixelFormat::Bit16: return RowAccess<PixelFormat::Bit16>{this}.read(r, x);
        case PixelFormat::Bit24: return RowAccess<PixelFormat::Bit24>{this}.read(r, x);
        case PixelFormat::Bit32: return RowAccess<PixelFormat::Bit32>{this}.read(r, x);
        case PixelFormat::Custom: {
            int bytes = shape_.customBits / 8;
            std::uint32_t w = loadWord(r + std::size_t(x) * unsigned(bytes), bytes);
            return rgb(shape_.red.to8(w), shape_.green.to8(w), shape_.blue.to8(w));
        }
    }
    return kOutside;
}

void Picture::writeInRow(std::uint8_t* r, int x, Colour c) const {
    c &= 0xFFFFFF;
    switch (shape_.format) {
        case PixelFormat::Device:
        case PixelFormat::Bit1: {
            // A device-dependent monochrome picture keeps only exact white; a 1-bit one takes the nearer entry.
            int bit = shape_.format == PixelFormat::Device ? (c == 0xFFFFFF) : nearestIndex(c);
            std::uint8_t m = std::uint8_t(0x80 >> (x & 7));
            r[x >> 3] = bit ? (r[x >> 3] | m) : (r[x >> 3] & ~m);
            return;
        }
        case PixelFormat::Bit4: {
            int i = nearestIndex(c);
            std::uint8_t& b = r[x >> 1];
            b = (x & 1) ? std::uint8_t((b & 0xF0) | i) : std::uint8_t((b & 0x0F) | (i << 4));
            return;
        }
        case PixelFormat::Bit8: return RowAccess<PixelFormat::Bit8>{this}.write(r, x, c);
        case PixelFormat::Bit15: return RowAccess<PixelFormat::Bit15>{this}.write(r, x, c);
        case PixelFormat::Bit16: return RowAccess<PixelFormat::Bit16>{this}.write(r, x, c);
        case PixelFormat::Bit24: return RowAccess<PixelFormat::Bit24>{this}.write(r, x, c);
        case PixelFormat::Bit32: return RowAccess<PixelFormat::Bit32>{this}.write(r, x, c);
        case PixelFormat::Custom: {
            int bytes = shape_.customBits / 8;
            std::uint8_t* p = r + std::size_t(x) * unsigned(bytes);
            std::uint32_t keep = ~(shape_.masks.red | shape_.masks.green | shape_.masks.blue);
            std::uint32_t w = (loadWord(p, bytes) & keep) | shape_.red.from8(redOf(c)) |
                              shape_.green.from8(greenOf(c)) | shape_.blue.from8(blueOf(c));
            for (int i = 0; i < bytes; ++i) p[i] = std::uint8_t(w >> (8 * i));
            return;
        }
    }
}

int Picture::nearestIndex(Colour colour) const {
    if (shape_.paletteSize == 0) return 0;
    // A small direct-mapped memo: per-pixel loops write few distinct colours at a time.
    constexpr std::size_t kSlots = 4096;
    if (nearestCache_.empty()) nearestCache_.assign(kSlots * 2, -1);
    std::uint32_t key = std::uint32_t(colour) & 0xFFFFFF;
    std::size_t slot = ((key * 2654435761u) >> 20) % kSlots;
    if (nearestCache_[slot * 2] == std::int32_t(key)) return nearestCache_[slot * 2 + 1];
    int best = 0;
    int bestDistance = -1;
    for (std::size_t i = 0; i < shape_.paletteSize; ++i) {
        int d = colourDistance(shape_.palette[i], colour);
        if (bestDistance < 0 || d < bestDistance) {
            best = int(i);
            bestDistance = d;
            if (d == 0) break;
        }
    }
    nearestCache_[slot * 2] = std::int32_t(key);
    nearestCache_[slot * 2 + 1] = best;
    return best;
}

bool Picture::sameAs(const Picture& o) const {
    if (width() != o.width() || height() != o.height() || format() != o.format() ||
        !std::ranges::equal(palette(), o.palette()))
        return false;
    if (format() == PixelFormat::Custom && (masks() != o.masks() || shape_.customBits != o.shape_.customBits))
        return false;
    for (int y = 0; y < shape_.height; ++y)
        for (int x = 0; x < shape_.width; ++x)
            if (read(x, y) != o.read(x, y)) return false;
    return true;
}

Picture convertPicture(const Picture& source, PixelFormat format, std::vector<Colour> palette) {
    Picture out(source.width(), source.height(), format, std::move(palette));
    out.setResolution(source.resolution());
    for (int y = 0; y < source.height(); ++y) {
        const std::uint8_t* from = source.row(y);
        std::uint8_t* to = out.row(y);
        withRowAccess(source, [&](auto in) {
            withRowAccess(out, [&](auto o) {
                for (int x = 0; x < source.width(); ++x) o.write(to, x, in.read(from, x));
            });
        });
    }
    return out;
}

}  // namespace qav
