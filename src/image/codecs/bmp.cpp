#include "image/codecs/bmp.h"

#include <algorithm>
#include <cstring>

#include "image/codecs/resolution.h"
#include "image/error.h"
#include "image/file_io.h"

namespace qav {

namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kInfoHeaderBytes = 40;

// Compression values of the Windows headers; OS/2 2.x gives 3 and 4 other meanings.
enum : std::uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitfields = 3,
    kJpeg = 4,
    kPng = 5,
    kAlphaBitfields = 6,
    kOs2Huffman = 3,
    kOs2Rle24 = 4,
};

enum class Encoding { Plain, Rle };

std::uint32_t load16(const std::uint8_t* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }
std::uint32_t load32(const std::uint8_t* p) { return load16(p) | load16(p + 2) << 16; }

void store16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
void store32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    store16(out, v & 0xFFFF);
    store16(out, v >> 16);
}

constexpr ChannelMasks kMasks555{0x7C00, 0x03E0, 0x001F};
constexpr ChannelMasks kMasks565{0xF800, 0x07E0, 0x001F};
constexpr ChannelMasks kMasks888{0xFF0000, 0x00FF00, 0x0000FF};

// What the headers say about the picture, checked against the file's length.
struct Layout {
    std::int64_t width = 0, height = 0;
    bool topDown = false;
    int bits = 0;  // bits per pixel in the file
    Encoding encoding = Encoding::Plain;
    PixelFormat format = PixelFormat::Bit24;
    ChannelMasks masks;
    std::vector<Colour> palette;
    std::size_t pixelOffset = 0;
    Resolution resolution;
};

// Where the reader takes its bytes from: a file (rows go straight from it into the picture) or
// bytes already in memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Fills the pieces from consecutive bytes at offset; fewer bytes only where the source ends.
    virtual std::size_t readAt(std::uint64_t offset, std::span<const std::span<std::uint8_t>> pieces) const = 0;
};

class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::size_t readAt(std::uint64_t offset, std::span<const std::span<std::uint8_t>> pieces) const override {
        std::size_t done = 0;
        for (std::span<std::uint8_t> piece : pieces) {
            if (offset >= bytes_.size()) break;
            std::size_t n = std::min<std::size_t>(piece.size(), bytes_.size() - std::size_t(offset));
            std::memcpy(piece.data(), bytes_.data() + offset, n);
            offset += n;
            done += n;
        }
        return done;
    }

private:
    std::span<const std::uint8_t> bytes_;
};

class FileSource : public ByteSource {
public:
    explicit FileSource(const InputFile& file) : file_(file) {}
    std::uint64_t size() const override { return file_.size(); }
    std::size_t readAt(std::uint64_t offset, std::span<const std::span<std::uint8_t>> pieces) const override {
        return file_.readAt(offset, pieces);
    }

private:
    const InputFile& file_;
};

// The headers and the palette lie within this many bytes of the start (file header, the largest
// info header, masks and 256 four-byte entries).
constexpr std::size_t kHeadBytes = 1280;

// Plain rows are read in pieces of about this size, with a progress report between pieces.
constexpr std::size_t kPieceBytes = std::size_t(1) << 20;

class BmpReader {
public:
    BmpReader(const ByteSource& source, const std::string& name, const ReadOptions& options)
        : source_(source), size_(source.size()), name_(name), options_(options) {
        head_.resize(std::size_t(std::min<std::uint64_t>(size_, kHeadBytes)));
        const std::span<std::uint8_t> piece[1] = {head_};
        head_.resize(source_.readAt(0, piece));
        if (head_.size() < kHeadBytes) size_ = head_.size();  // a file that shrank since it was opened
    }

    Picture read() {
        Layout layout = readLayout();
        int pictureBits = bitsPerPixel(layout.format, layout.bits);
        if (Picture::bytesFor(layout.width, layout.height, pictureBits) > options_.maxPixelBytes)
            unsupported("its " + std::to_string(layout.width) + " x " + std::to_string(layout.height) +
                        " pixels need more than " + memorySizeText(options_.maxPixelBytes) + " of memory");
        const std::uint64_t dataBytes = size_ - layout.pixelOffset;
        if (layout.encoding == Encoding::Plain) {
            // A file cut short is read as far as it goes; one that holds less than half of what its
            // header promises is more likely lying about its size than cut, and is not worth a picture.
            std::uint64_t needed = Picture::bytesFor(layout.width, layout.height, layout.bits);
            if (dataBytes < needed / 2) damaged("the file ends before half of its pixel data");
        }
        // Every pixel is written below (plain rows from the file, the rest zeroed), so the memory
        // is not cleared first.
        Picture picture(kForOverwrite, int(layout.width), int(layout.height), layout.format, std::move(layout.palette),
                        layout.masks, layout.bits);
        picture.setResolution(layout.resolution);
        if (picture.empty()) return picture;
        if (layout.encoding == Encoding::Rle) {
            std::vector<std::uint8_t> data(static_cast<std::size_t>(dataBytes));
            const std::span<std::uint8_t> piece[1] = {data};
            data.resize(source_.readAt(layout.pixelOffset, piece));
            decodeRle(data, layout, picture);
        } else {
            readPlainRows(layout, picture);
        }
        return picture;
    }

private:
    [[noreturn]] void damaged(const std::string& reason) const { throw Error(name_ + " is damaged: " + reason + "."); }
    [[noreturn]] void unsupported(const std::string& reason) const {
        throw Error(name_ + " is not supported: " + reason + ".");
    }

    Layout readLayout() const;
    void readMasks(Layout& layout, const std::uint8_t* masks) const;
    void readPalette(Layout& layout, std::size_t offset, std::uint64_t declared, std::size_t entryBytes) const;
    void readPlainRows(const Layout& layout, Picture& picture) const;
    void decodeRle(std::span<const std::uint8_t> data, const Layout& layout, Picture& picture) const;

    const ByteSource& source_;
    std::uint64_t size_;
    std::vector<std::uint8_t> head_;  // the first kHeadBytes of the file, or all of a shorter one
    const std::string& name_;
    const ReadOptions& options_;
};

Layout BmpReader::readLayout() const {
    if (size_ < kFileHeaderBytes || head_[0] != 'B' || head_[1] != 'M') throw Error(name_ + " is not a BMP file.");
    const std::uint64_t afterFileHeader = size_ - kFileHeaderBytes;
    if (afterFileHeader < 4) damaged("the file ends inside its header");
    const std::uint8_t* header = head_.data() + kFileHeaderBytes;
    const std::uint32_t headerSize = load32(header);
    if (headerSize > afterFileHeader) damaged("the file ends inside its header");
    // A field the header is too short to hold reads as zero (OS/2 2.x headers may be cut anywhere).
    auto field32 = [&](std::size_t at) { return at + 4 <= headerSize ? load32(header + at) : 0u; };
    auto field16 = [&](std::size_t at) { return at + 2 <= headerSize ? load16(header + at) : 0u; };

    const bool core = headerSize == 12;  // OS/2 1.x: 16-bit sizes, three-byte palette entries
    const bool windows =
        headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 || headerSize == 124;
    const bool os2 = !windows && headerSize >= 16 && headerSize <= 64;
    if (!core && !windows && !os2) damaged("its header size " + std::to_string(headerSize) + " is not a known one");

    Layout layout;
    std::uint32_t compression = kRgb;
    std::uint64_t colourCount = 0;  // 0: as many as the bit depth allows
    if (core) {
        layout.width = field16(4);
        layout.height = field16(6);
        layout.bits = int(field16(10));
    } else {
        layout.width = std::int32_t(field32(4));
        layout.height = std::int32_t(field32(8));
        layout.bits = int(field16(14));
        compression = field32(16);
        colourCount = field32(32);
        layout.resolution = resolutionFromPixelsPerMetre(field32(24), field32(28));
    }
    if (layout.width < 0) damaged("its width is negative");
    if (layout.height < 0) {
        layout.topDown = true;
        layout.height = -layout.height;  // from a 32-bit value, so no overflow in 64 bits
        if (layout.height > 0x7FFFFFFF) damaged("its height is out of range");
    }

    // What a compression value means depends on the header family.
    bool bitfields = false;
    if (os2 && compression == kOs2Huffman) {
        unsupported("Huffman-compressed pictures cannot be read");
    } else if (!os2 && (compression == kJpeg || compression == kPng)) {
        unsupported(std::string("it holds a ") + (compression == kJpeg ? "JPEG" : "PNG") +
                    " picture, which cannot be read from a BMP file");
    } else if (compression == kRle8 || compression == kRle4 || (os2 && compression == kOs2Rle24)) {
        if (layout.bits != (compression == kRle8 ? 8 : compression == kRle4 ? 4 : 24))
            damaged("its compression does not fit its " + std::to_string(layout.bits) + "-bit pixels");
        layout.encoding = Encoding::Rle;
    } else if (!os2 && (compression == kBitfields || compression == kAlphaBitfields)) {
        if (layout.bits != 16 && layout.bits != 32) damaged("colour masks need 16-bit or 32-bit pixels");
        bitfields = true;
    } else if (compression != kRgb) {
        unsupported("its compression method " + std::to_string(compression) + " is unknown");
    }

    std::size_t paletteOffset = kFileHeaderBytes + headerSize;
    if (bitfields) {
        if (headerSize == kInfoHeaderBytes) {
            // The masks follow the header; an alpha mask is skipped, as the program has no alpha.
            std::size_t maskBytes = compression == kAlphaBitfields ? 16 : 12;
            if (size_ - paletteOffset < maskBytes) damaged("the file ends inside its header");
            readMasks(layout, head_.data() + paletteOffset);
            paletteOffset += maskBytes;
        } else {
            readMasks(layout, header + kInfoHeaderBytes);
        }
    }

    switch (layout.bits) {
        case 1: layout.format = PixelFormat::Bit1; break;
        case 2:  // no 2-bit pictures here: each pixel widens to four bits, the palette stays
        case 4: layout.format = PixelFormat::Bit4; break;
        case 8: layout.format = PixelFormat::Bit8; break;
        case 16:
            layout.format = !bitfields || layout.masks == kMasks555 ? PixelFormat::Bit15
                            : layout.masks == kMasks565             ? PixelFormat::Bit16
                                                                    : PixelFormat::Custom;
            break;
        case 24: layout.format = PixelFormat::Bit24; break;
        case 32:
            layout.format = !bitfields || layout.masks == kMasks888 ? PixelFormat::Bit32 : PixelFormat::Custom;
            break;
        case 64: unsupported("64-bit pixels cannot be read");
        default: damaged("its bit depth " + std::to_string(layout.bits) + " is not a valid one");
    }
    if (layout.format != PixelFormat::Custom) layout.masks = {};
    if (layout.format == PixelFormat::Custom && layout.bits == 16 &&
        ((layout.masks.red | layout.masks.green | layout.masks.blue) >> 16) != 0)
        damaged("its colour masks do not fit 16-bit pixels");

    layout.pixelOffset = load32(head_.data() + 10);
    if (layout.pixelOffset < paletteOffset) damaged("its pixel data overlaps its header");
    if (layout.pixelOffset > size_) damaged("its pixel data lies past the end of the file");
    if (layout.bits <= 8) readPalette(layout, paletteOffset, colourCount, core ? 3 : 4);
    return layout;
}

void BmpReader::readMasks(Layout& layout, const std::uint8_t* masks) const {
    layout.masks = {load32(masks), load32(masks + 4), load32(masks + 8)};
    const ChannelMasks& m = layout.masks;
    if ((m.red | m.green | m.blue) == 0) damaged("its colour masks are all empty");
    if ((m.red & m.green) != 0 || (m.red & m.blue) != 0 || (m.green & m.blue) != 0) damaged("its colour masks overlap");
}

void BmpReader::readPalette(Layout& layout, std::size_t offset, std::uint64_t declared, std::size_t entryBytes) const {
    const std::uint64_t full = std::uint64_t(1) << layout.bits;
    std::uint64_t count = declared == 0 ? full : std::min(declared, full);
    // Some writers store fewer entries than they declare; the pixel data's offset tells how many fit.
    count = std::min<std::uint64_t>(count, (layout.pixelOffset - offset) / entryBytes);
    if (count == 0) damaged("its colour palette is missing");
    layout.palette.resize(std::size_t(count));
    for (std::size_t i = 0; i < layout.palette.size(); ++i) {
        const std::uint8_t* e = head_.data() + offset + i * entryBytes;
        layout.palette[i] = rgb(e[2], e[1], e[0]);
    }
}

// Uncompressed rows have the picture's own layout (but for 2-bit rows): they go straight from the
// source into the picture's rows, many rows per read. What a file cut short does not hold is zero.
void BmpReader::readPlainRows(const Layout& layout, Picture& picture) const {
    const std::size_t fileStride = Picture::strideFor(picture.width(), layout.bits);
    const int height = picture.height();
    const bool widen = layout.bits == 2;  // read into a buffer, then widened to four bits a pixel
    const int rowsPerPiece = int(std::clamp<std::size_t>(kPieceBytes / fileStride, 1, 1024));
    std::vector<std::uint8_t> narrow(widen ? fileStride * std::size_t(rowsPerPiece) : 0);
    std::vector<std::span<std::uint8_t>> pieces;
    std::uint64_t offset = layout.pixelOffset;
    for (int line = 0; line < height;) {
        options_.report(std::uint64_t(line), std::uint64_t(height));
        const int count = std::min(rowsPerPiece, height - line);
        auto rowOf = [&](int l) { return picture.row(layout.topDown ? l : height - 1 - l); };
        pieces.clear();
        for (int i = 0; i < count; ++i)
            pieces.emplace_back(widen ? narrow.data() + std::size_t(i) * fileStride : rowOf(line + i), fileStride);
        const std::size_t got = source_.readAt(offset, pieces);
        offset += got;
        const int whole = int(got / fileStride);
        for (int i = 0; i < count; ++i) {
            std::uint8_t* to = rowOf(line + i);
            const std::size_t have = i < whole ? fileStride : i == whole ? got % fileStride : 0;
            if (!widen) {
                std::memset(to + have, 0, fileStride - have);
                continue;
            }
            std::memset(to, 0, picture.stride());
            const std::uint8_t* from = narrow.data() + std::size_t(i) * fileStride;
            const std::size_t pixels = std::min(std::size_t(picture.width()), have * 4);
            for (std::size_t x = 0; x < pixels; ++x) {
                unsigned index = (from[x / 4] >> (6 - 2 * (x % 4))) & 3;
                to[x / 2] = std::uint8_t(to[x / 2] | (x % 2 ? index : index << 4));
            }
        }
        line += count;
        if (got < fileStride * std::size_t(count)) {  // the file ends here: the rest stays black
            for (; line < height; ++line) std::memset(rowOf(line), 0, picture.stride());
        }
    }
}

// RLE4, RLE8 and OS/2 RLE24. Pixels that the data skips (deltas, early line or picture ends, data
// cut short) stay zero; runs that reach past a row's end or the picture are cut off there.
void BmpReader::decodeRle(std::span<const std::uint8_t> data, const Layout& layout, Picture& picture) const {
    const std::int64_t width = picture.width(), height = picture.height();
    const int bits = layout.bits;
    std::int64_t x = 0, line = 0;  // x can grow past the width: runs without a line end keep adding
    // Lines are cleared as the decoding reaches them, since skipped pixels are black; the report
    // between lines lets a person stop a tiny file that asks for a huge picture.
    std::int64_t cleared = 0;
    auto rowOf = [&](std::int64_t l) {
        for (; cleared <= l && cleared < height; ++cleared) {
            if (cleared % 64 == 0) options_.report(std::uint64_t(cleared), std::uint64_t(height));
            std::memset(picture.row(int(layout.topDown ? cleared : height - 1 - cleared)), 0, picture.stride());
        }
        return picture.row(int(layout.topDown ? l : height - 1 - l));
    };
    std::uint8_t* row = height > 0 ? rowOf(0) : nullptr;
    auto put = [&](std::int64_t at, std::uint32_t value) {
        if (bits == 8) {
            row[at] = std::uint8_t(value);
        } else if (bits == 4) {
            std::uint8_t& b = row[at / 2];
            b = at % 2 ? std::uint8_t((b & 0xF0) | value) : std::uint8_t((b & 0x0F) | value << 4);
        } else {
            std::uint8_t* p = row + at * 3;
            p[0] = std::uint8_t(value), p[1] = std::uint8_t(value >> 8), p[2] = std::uint8_t(value >> 16);
        }
    };
    const std::size_t size = data.size();
    std::size_t pos = 0;
    while (line < height && pos + 2 <= size) {
        const unsigned count = data[pos], code = data[pos + 1];
        pos += 2;
        if (count > 0) {  // a run of one value (RLE4: two alternating values)
            std::uint32_t value = code;
            if (bits == 24) {
                if (pos + 2 > size) break;
                value |= std::uint32_t(data[pos]) << 8 | std::uint32_t(data[pos + 1]) << 16;
                pos += 2;
            }
            const std::int64_t n = std::clamp<std::int64_t>(width - x, 0, count);
            for (std::int64_t i = 0; i < n; ++i) put(x + i, bits == 4 ? (i % 2 ? value & 15 : value >> 4) : value);
            x += count;
        } else if (code == 0) {  // end of line
            x = 0;
            if (++line < height) row = rowOf(line);
        } else if (code == 1) {  // end of picture
            break;
        } else if (code == 2) {  // move right and up
            if (pos + 2 > size) break;
            x += data[pos];
            line += data[pos + 1];
            pos += 2;
            if (line < height) row = rowOf(line);
        } else {  // a literal run of `code` pixels, padded to an even number of bytes
            const std::size_t valueBytes = bits == 4 ? (code + 1) / 2 : code * std::size_t(bits / 8);
            const std::size_t available = std::min(valueBytes, size - pos);
            const std::uint8_t* v = data.data() + pos;
            const std::int64_t stored =
                bits == 4 ? std::int64_t(available * 2) : std::int64_t(available / std::size_t(bits / 8));
            const std::int64_t n = std::clamp<std::int64_t>(std::min<std::int64_t>(width - x, stored), 0, code);
            for (std::int64_t i = 0; i < n; ++i) {
                std::uint32_t value = bits == 8   ? v[i]
                                      : bits == 4 ? (i % 2 ? v[i / 2] & 15u : unsigned(v[i / 2]) >> 4)
                                                  : load16(v + 3 * i) | std::uint32_t(v[3 * i + 2]) << 16;
                put(x + i, value);
            }
            x += code;
            pos += (valueBytes + 1) & ~std::size_t(1);
        }
    }
    rowOf(height - 1);  // the lines never reached are black too
}

}  // namespace

Picture readBmp(std::span<const std::uint8_t> bytes, const std::string& name, const ReadOptions& options) {
    return BmpReader(MemorySource(bytes), name, options).read();
}

Picture readBmpFile(const InputFile& file, const std::string& name, const ReadOptions& options) {
    return BmpReader(FileSource(file), name, options).read();
}

namespace {
// Everything of the file before its pixel rows: file header, info header, masks, palette.
std::vector<std::uint8_t> bmpHeaders(const Picture& picture) {
    const int bits = picture.bitCount();
    const PixelFormat format = picture.format();
    const bool paletted = bits <= 8;
    const bool bitfields = format == PixelFormat::Bit16 || format == PixelFormat::Custom;
    // A palette of zero entries cannot be written (zero means "full"); one black entry reads the same.
    const std::size_t paletteEntries = paletted ? std::max<std::size_t>(picture.palette().size(), 1) : 0;
    const std::size_t pixelOffset = kFileHeaderBytes + kInfoHeaderBytes + (bitfields ? 12 : 0) + 4 * paletteEntries;
    const std::size_t imageBytes = picture.byteCount();  // at most 1 GiB, so the sizes fit 32 bits
    std::vector<std::uint8_t> out;
    out.reserve(pixelOffset);

    out.push_back('B');
    out.push_back('M');
    store32(out, std::uint32_t(pixelOffset + imageBytes));
    store32(out, 0);  // reserved
    store32(out, std::uint32_t(pixelOffset));

    store32(out, kInfoHeaderBytes);
    store32(out, std::uint32_t(picture.width()));
    store32(out, std::uint32_t(picture.height()));  // positive: rows bottom-up
    store16(out, 1);                                // planes
    store16(out, std::uint32_t(bits));
    store32(out, bitfields ? kBitfields : kRgb);
    store32(out, std::uint32_t(imageBytes));
    store32(out, pixelsPerMetre(picture.resolution().x));  // 0 where it is not known
    store32(out, pixelsPerMetre(picture.resolution().y));
    store32(out, std::uint32_t(paletteEntries));
    store32(out, 0);  // all colours important

    if (bitfields) {
        const ChannelMasks masks = format == PixelFormat::Bit16 ? kMasks565 : picture.masks();
        store32(out, masks.red);
        store32(out, masks.green);
        store32(out, masks.blue);
    }
    for (std::size_t i = 0; i < paletteEntries; ++i) {
        Colour c = i < picture.palette().size() ? picture.palette()[i] : 0;
        out.push_back(std::uint8_t(blueOf(c)));
        out.push_back(std::uint8_t(greenOf(c)));
        out.push_back(std::uint8_t(redOf(c)));
        out.push_back(0);
    }
    return out;
}

// Row y as the file stores it. The bytes that pad a row to whole words are zero, whatever a reader
// that filled only the pixels left there.
void appendRow(std::vector<std::uint8_t>& out, const Picture& picture, int y) {
    const std::size_t used = (std::size_t(picture.width()) * std::size_t(picture.bitCount()) + 7) / 8;
    out.insert(out.end(), picture.row(y), picture.row(y) + used);
    out.resize(out.size() + picture.stride() - used, 0);
}
}  // namespace

std::vector<std::uint8_t> writeBmp(const Picture& picture) {
    std::vector<std::uint8_t> out = bmpHeaders(picture);
    out.reserve(out.size() + picture.byteCount());
    for (int y = picture.height() - 1; y >= 0; --y) appendRow(out, picture, y);
    return out;
}

void writeBmpPieces(const Picture& picture, const ByteSink& sink) {
    if (picture.empty()) throw Error(kNoPictureToSave);
    sink(bmpHeaders(picture));
    // Rows go out bottom-up, gathered into pieces of about 1 MiB.
    std::vector<std::uint8_t> piece;
    const std::size_t pieceBytes = std::max<std::size_t>(picture.stride(), std::size_t(1) << 20);
    piece.reserve(pieceBytes);
    for (int y = picture.height() - 1; y >= 0; --y) {
        if (piece.size() + picture.stride() > pieceBytes) {
            sink(piece);
            piece.clear();
        }
        appendRow(piece, picture, y);
    }
    sink(piece);
}

WriteNote saveBmpFile(const Picture& picture, const std::string& path) {
    if (picture.empty()) throw Error(kNoPictureToSave);
    return writeFileAtomically(path, [&](const ByteSink& sink) { writeBmpPieces(picture, sink); });
}

}  // namespace qav
