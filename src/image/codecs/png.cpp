#include "image/codecs/png.h"

#include <spng.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "image/codecs/bmp.h"
#include "image/codecs/resolution.h"
#include "image/codecs/samples.h"
#include "image/error.h"
#include "image/path_rules.h"

namespace qav {
namespace {

struct ContextFree {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, ContextFree>;

Context newContext(int flags) {
    Context context(spng_ctx_new(flags));
    if (!context) throw Error("There is not enough memory for the PNG library.");
    return context;
}

// deflate packs at most about 1032 bytes into one; a file shorter than that allows for its picture
// data lies about its size or lost nearly everything, and is refused before the picture is allocated.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

// Ancillary chunks (text, colour profiles) kept in memory at once, unpacked; the picture data is not
// counted. The picture needs none of them: they get what a file of this size can hold unpacked (and
// room for libspng's bookkeeping), up to kMaxChunkCache.
constexpr std::uint64_t kMaxChunkCache = std::uint64_t(64) << 20;

// No chunk holds more bytes than its file, so a length beyond that is damage, found before libspng
// allocates for it.
void limitChunks(spng_ctx* context, std::uint64_t fileBytes) {
    const std::uint64_t cache = std::min(kMaxChunkCache, fileBytes * kMaxDeflateRatio + (std::uint64_t(64) << 10));
    spng_set_chunk_limits(context, std::size_t(std::min<std::uint64_t>(fileBytes, SIZE_MAX)), std::size_t(cache));
}

// Streams a file to libspng through a buffer. Nothing is thrown through libspng's frames: a read
// error is kept for the message.
struct FileStream {
    const InputFile* file = nullptr;
    std::uint64_t offset = 0;  // of the file byte after the buffer's end
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(std::size_t(256) << 10);
    std::size_t next = 0, end = 0;
    std::string error;
};

int readFromFile(spng_ctx*, void* user, void* destination, std::size_t length) {
    auto& stream = *static_cast<FileStream*>(user);
    auto* out = static_cast<std::uint8_t*>(destination);
    try {
        while (length > 0) {
            if (stream.next == stream.end) {
                // Large pieces go straight to libspng; small ones through the buffer.
                std::span<std::uint8_t> target = length >= stream.buffer.size()
                                                     ? std::span<std::uint8_t>(out, length)
                                                     : std::span<std::uint8_t>(stream.buffer);
                const std::size_t got = stream.file->readAt(stream.offset, target);
                stream.offset += got;
                if (target.data() == out) return got == length ? 0 : SPNG_IO_EOF;
                if (got == 0) return SPNG_IO_EOF;
                stream.next = 0;
                stream.end = got;
            }
            const std::size_t n = std::min(length, stream.end - stream.next);
            std::memcpy(out, stream.buffer.data() + stream.next, n);
            stream.next += n;
            out += n;
            length -= n;
        }
        return 0;
    } catch (const std::exception& e) {
        stream.error = e.what();
        return SPNG_IO_ERROR;
    }
}

Error damaged(const std::string& name, const std::string& reason) {
    return Error(name + " is damaged: " + reason + ".");
}

Error unsupported(const std::string& name, const std::string& what) {
    return Error(name + " is not supported: " + what + ".");
}

// The user's text for a code libspng gave up with.
Error decodingError(int code, const std::string& name, const FileStream* stream) {
    if (stream && !stream->error.empty()) return Error(stream->error);
    switch (code) {
        case SPNG_ESIGNATURE: return Error(name + " is not a PNG file.");
        case SPNG_IO_EOF:
        case SPNG_EOF:
        case SPNG_EIDAT_TOO_SHORT: return damaged(name, "the file ends too early");
        case SPNG_ECHUNK_CRC: return damaged(name, "a chunk's checksum (CRC) does not match its data");
        case SPNG_EMEM: return Error(name + " cannot be opened: there is not enough memory to decode it.");
        // Under the limits that limitChunks sets, only a chunk longer than its file or text that unpacks
        // beyond what deflate can pack gets here (or, in a file over 64 KiB, extra chunks beyond the cap).
        case SPNG_ECHUNK_LIMITS: return damaged(name, "its chunks claim more than the file can hold");
        case SPNG_EUSER_WIDTH:
        case SPNG_EUSER_HEIGHT: return unsupported(name, "its width or height is too large");
        default: return damaged(name, spng_strerror(code));
    }
}

void check(int code, const std::string& name, const FileStream* stream) {
    if (code != 0) throw decodingError(code, name, stream);
}

// How decoded rows become picture rows.
enum class Layout {
    Packed,      // indexes as the file holds them, which is the picture's packing
    Packed2To4,  // 2-bit indexes widened to 4 bits
    Grey16,      // 16-bit grey to an index into 256 greys
    Rgb8,        // R, G, B bytes to B, G, R
    Rgba8,       // with alpha (or transparency made alpha), over white
    Rgba16,      // the same with 16-bit samples
};

struct Plan {
    Layout layout;
    PixelFormat format;
    std::vector<Colour> palette;
    int decodeFormat;  // SPNG_FMT_*
    int decodeFlags;
    bool intoPicture;  // rows are decoded straight into the picture and converted there
};

Plan planFor(spng_ctx* context, const spng_ihdr& header, const std::string& name, const FileStream* stream) {
    spng_trns trns{};
    const int trnsCode = spng_get_trns(context, &trns);
    if (trnsCode != 0 && trnsCode != SPNG_ECHUNKAVAIL) check(trnsCode, name, stream);
    const bool transparency = trnsCode == 0;
    const int bits = header.bit_depth;
    const Layout packed = bits == 2 ? Layout::Packed2To4 : Layout::Packed;
    switch (header.color_type) {
        case SPNG_COLOR_TYPE_INDEXED: {
            spng_plte plte{};
            check(spng_get_plte(context, &plte), name, stream);
            std::vector<Colour> palette;
            for (std::uint32_t i = 0; i < plte.n_entries; ++i) {
                const spng_plte_entry& e = plte.entries[i];
                const std::uint32_t alpha = transparency && i < trns.n_type3_entries ? trns.type3_alpha[i] : 255;
                palette.push_back(rgb(int(overWhite(e.red, alpha, 255)), int(overWhite(e.green, alpha, 255)),
                                      int(overWhite(e.blue, alpha, 255))));
            }
            return {packed, indexedFormatFor(bits), std::move(palette), SPNG_FMT_PNG, 0, packed == Layout::Packed};
        }
        case SPNG_COLOR_TYPE_GRAYSCALE:
            if (bits <= 8) {
                std::vector<Colour> palette = greyLevels(bits);
                // The transparent grey is white; the key is a sample of the file's depth.
                if (transparency && trns.gray < palette.size()) palette[trns.gray] = rgb(255, 255, 255);
                return {packed, indexedFormatFor(bits), std::move(palette), SPNG_FMT_PNG, 0, packed == Layout::Packed};
            }
            if (!transparency) return {Layout::Grey16, PixelFormat::Bit8, greyLevels(8), SPNG_FMT_PNG, 0, false};
            break;
        case SPNG_COLOR_TYPE_TRUECOLOR:
            if (bits == 8 && !transparency) return {Layout::Rgb8, PixelFormat::Bit24, {}, SPNG_FMT_RGB8, 0, true};
            break;
        default: break;
    }
    if (bits == 16) return {Layout::Rgba16, PixelFormat::Bit24, {}, SPNG_FMT_RGBA16, SPNG_DECODE_TRNS, false};
    return {Layout::Rgba8, PixelFormat::Bit24, {}, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS, false};
}

// One decoded row (in the plan's decode format) into a picture row; in may be out.
void convertRow(Layout layout, const std::uint8_t* in, std::uint8_t* out, std::uint32_t width) {
    switch (layout) {
        case Layout::Packed: break;  // already in place
        case Layout::Packed2To4: widen2To4(in, out, 0, width); break;
        case Layout::Grey16: {
            for (std::uint32_t x = 0; x < width; ++x) {
                std::uint16_t v;
                std::memcpy(&v, in + 2 * x, 2);
                out[x] = sample16To8(v);
            }
            break;
        }
        case Layout::Rgb8:
            for (std::uint32_t x = 0; x < width; ++x, in += 3, out += 3) {
                const std::uint8_t r = in[0], g = in[1], b = in[2];
                out[0] = b;
                out[1] = g;
                out[2] = r;
            }
            break;
        case Layout::Rgba8:
            for (std::uint32_t x = 0; x < width; ++x, in += 4, out += 3) {
                const std::uint32_t a = in[3];
                out[0] = std::uint8_t(overWhite(in[2], a, 255));
                out[1] = std::uint8_t(overWhite(in[1], a, 255));
                out[2] = std::uint8_t(overWhite(in[0], a, 255));
            }
            break;
        case Layout::Rgba16:
            for (std::uint32_t x = 0; x < width; ++x, in += 8, out += 3) {
                std::uint16_t s[4];
                std::memcpy(s, in, sizeof s);
                out[0] = sample16To8(overWhite(s[2], s[3], 65535));
                out[1] = sample16To8(overWhite(s[1], s[3], 65535));
                out[2] = sample16To8(overWhite(s[0], s[3], 65535));
            }
            break;
    }
}

std::string sizeText(const spng_ihdr& header) {
    return std::to_string(header.width) + " x " + std::to_string(header.height);
}

// Refuses sizes the caller's cap or the file cannot back, before anything is allocated for them.
void checkSize(const spng_ihdr& header, const Plan& plan, std::uint64_t fileBytes, const std::string& name,
               std::uint64_t maxPixelBytes) {
    const int channels = header.color_type == SPNG_COLOR_TYPE_TRUECOLOR         ? 3
                         : header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ? 4
                         : header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ? 2
                                                                                : 1;
    const std::uint64_t rawRowBytes = (std::uint64_t(header.width) * unsigned(channels * header.bit_depth) + 7) / 8;
    if ((rawRowBytes + 1) * header.height > fileBytes * kMaxDeflateRatio)
        throw damaged(name, "the file is too short for a picture of " + sizeText(header) + " pixels");
    if (Picture::bytesFor(header.width, header.height, bitsPerPixel(plan.format)) > maxPixelBytes)
        throw unsupported(
            name, "its " + sizeText(header) + " pixels need more than " + memorySizeText(maxPixelBytes) + " of memory");
}

// Pixels per metre, when the file gives them; pHYs comes before the picture data.
Resolution resolutionOf(spng_ctx* context) {
    spng_phys phys{};
    if (spng_get_phys(context, &phys) != 0 || phys.unit_specifier != 1) return {};
    return resolutionFromPixelsPerMetre(phys.ppu_x, phys.ppu_y);
}

// Reads bytes of the file at an offset; fewer only where the file ends.
using ReadAt = std::function<std::size_t(std::uint64_t offset, std::span<std::uint8_t> out)>;

// Whether the file is whole chunks from its signature to its last byte.
bool endsAfterAWholeChunk(const ReadAt& readAt, std::uint64_t fileBytes) {
    std::uint64_t offset = 8;
    std::uint8_t length[4];
    while (offset + 12 <= fileBytes) {
        if (readAt(offset, length) != sizeof length) return false;
        offset += 12 + (std::uint64_t(length[0]) << 24 | std::uint64_t(length[1]) << 16 |
                        std::uint64_t(length[2]) << 8 | length[3]);
    }
    return offset == fileBytes;
}

// The chunks after the picture data. Every row has arrived by then, so a file that ends there
// without its end chunk, as some writers leave it, still gives its picture; one cut inside a chunk
// is damaged.
void checkEnd(int code, const std::string& name, const FileStream* stream, const ReadAt& readAt,
              std::uint64_t fileBytes) {
    if ((code == SPNG_IO_EOF || code == SPNG_EOF) && endsAfterAWholeChunk(readAt, fileBytes)) return;
    check(code, name, stream);
}

Picture decode(spng_ctx* context, std::uint64_t fileBytes, const std::string& name, const ReadOptions& options,
               const FileStream* stream, const ReadAt& readAt) {
    limitChunks(context, fileBytes);
    spng_set_crc_action(context, SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
    spng_ihdr header{};
    check(spng_get_ihdr(context, &header), name, stream);
    const Plan plan = planFor(context, header, name, stream);
    checkSize(header, plan, fileBytes, name, options.maxPixelBytes);
    std::size_t decodedBytes = 0;
    check(spng_decoded_image_size(context, plan.decodeFormat, &decodedBytes), name, stream);
    const std::uint32_t width = header.width, height = header.height;
    const std::size_t decodedRow = decodedBytes / height;
    Picture picture(kForOverwrite, int(width), int(height), plan.format, plan.palette);
    picture.setResolution(resolutionOf(context));

    if (header.interlace_method != SPNG_INTERLACE_NONE) {
        // The passes fill the whole picture in turn: decoded whole, then converted.
        if (decodedBytes > options.maxPixelBytes)
            throw unsupported(name, "its interlaced " + sizeText(header) + " pixels need more than " +
                                        memorySizeText(options.maxPixelBytes) + " of memory to decode");
        std::vector<std::uint8_t> decoded(decodedBytes);
        check(spng_decode_image(context, decoded.data(), decoded.size(), plan.decodeFormat, plan.decodeFlags), name,
              stream);
        for (std::uint32_t y = 0; y < height; ++y) {
            const std::uint8_t* in = decoded.data() + std::size_t(y) * decodedRow;
            std::uint8_t* out = picture.row(int(y));
            if (plan.layout == Layout::Packed) std::memcpy(out, in, decodedRow);
            convertRow(plan.layout, in, out, width);
        }
        checkEnd(spng_decode_chunks(context), name, stream, readAt, fileBytes);
        return picture;
    }

    check(spng_decode_image(context, nullptr, 0, plan.decodeFormat, plan.decodeFlags | SPNG_DECODE_PROGRESSIVE), name,
          stream);
    std::vector<std::uint8_t> scratch(plan.intoPicture ? 0 : decodedRow);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* out = picture.row(int(y));
        std::uint8_t* target = plan.intoPicture ? out : scratch.data();
        const int code = spng_decode_row(context, target, decodedRow);
        if (code != 0 && !(code == SPNG_EOI && y + 1 == height)) throw decodingError(code, name, stream);
        convertRow(plan.layout, target, out, width);
        if (y % 64 == 63) options.report(y + 1, height);
    }
    // The chunks after the last row: the picture data's checksum, and the end of the file.
    checkEnd(spng_decode_chunks(context), name, stream, readAt, fileBytes);
    return picture;
}

void checkSignature(std::span<const std::uint8_t> start, const std::string& name) {
    if (pictureKindOfContent(start) != PictureKind::Png) throw Error(name + " is not a PNG file.");
}

}  // namespace

Picture readPng(std::span<const std::uint8_t> bytes, const std::string& name, const ReadOptions& options) {
    checkSignature(bytes, name);
    Context context = newContext(0);
    check(spng_set_png_buffer(context.get(), bytes.data(), bytes.size()), name, nullptr);
    return decode(context.get(), bytes.size(), name, options, nullptr,
                  [bytes](std::uint64_t offset, std::span<std::uint8_t> out) -> std::size_t {
                      if (offset >= bytes.size()) return 0;
                      const std::size_t n = std::size_t(std::min<std::uint64_t>(out.size(), bytes.size() - offset));
                      std::memcpy(out.data(), bytes.data() + offset, n);
                      return n;
                  });
}

Picture readPngFile(const InputFile& file, const std::string& name, const ReadOptions& options) {
    std::uint8_t start[kSignatureBytes] = {};
    checkSignature(std::span<const std::uint8_t>(start, file.readAt(0, start)), name);
    Context context = newContext(0);
    FileStream stream;
    stream.file = &file;
    check(spng_set_png_stream(context.get(), readFromFile, &stream), name, &stream);
    return decode(context.get(), file.size(), name, options, &stream,
                  [&file](std::uint64_t offset, std::span<std::uint8_t> out) { return file.readAt(offset, out); });
}

namespace {

// zlib level 2 with the usual row filters packs a photo within a few per cent of level 6, several
// times faster; palette rows hold indexes, which filters only scramble.
constexpr int kCompressionLevel = 2;

// Gathers libspng's output into pieces of about 1 MiB for the sink. Nothing is thrown through
// libspng's frames: the sink's error is kept and thrown again afterwards.
struct SinkStream {
    const ByteSink* sink;
    std::vector<std::uint8_t> piece;
    std::exception_ptr error;

    void flush() {
        if (!piece.empty()) (*sink)(piece);
        piece.clear();
    }
};

int writeToSink(spng_ctx*, void* user, void* source, std::size_t length) {
    auto& stream = *static_cast<SinkStream*>(user);
    try {
        const auto* bytes = static_cast<const std::uint8_t*>(source);
        stream.piece.insert(stream.piece.end(), bytes, bytes + length);
        if (stream.piece.size() >= (std::size_t(1) << 20)) stream.flush();
        return 0;
    } catch (...) {
        stream.error = std::current_exception();
        return SPNG_IO_ERROR;
    }
}

bool isIndexed(PixelFormat format) {
    return format == PixelFormat::Device || format == PixelFormat::Bit1 || format == PixelFormat::Bit4 ||
           format == PixelFormat::Bit8;
}

// The palette entries the file needs: the picture's own, and the black its reads give any index
// beyond them, so that every pixel has an entry.
std::uint32_t paletteEntriesNeeded(const Picture& picture) {
    const std::size_t tableSize = std::size_t(1) << picture.bitCount();
    std::size_t needed = std::max<std::size_t>(picture.palette().size(), 1);
    if (needed < tableSize)
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const std::uint8_t* row = picture.row(y);
                const unsigned bits = unsigned(picture.bitCount()), at = unsigned(x) * bits;
                const unsigned index = (unsigned(row[at / 8]) >> (8 - bits - at % 8)) & ((1u << bits) - 1);
                needed = std::max<std::size_t>(needed, index + 1);
            }
    return std::uint32_t(needed);
}

void encode(const Picture& picture, const ByteSink& sink) {
    Context context = newContext(SPNG_CTX_ENCODER);
    spng_ctx* c = context.get();
    SinkStream stream{&sink, {}, {}};
    const bool indexed = isIndexed(picture.format());
    const int bits = indexed ? picture.bitCount() : 8;
    auto ok = [&](int code) {
        if (stream.error) std::rethrow_exception(stream.error);
        if (code != 0) throw Error(std::string("The PNG file could not be made: ") + spng_strerror(code) + ".");
    };
    ok(spng_set_png_stream(c, writeToSink, &stream));
    spng_ihdr header{};
    header.width = std::uint32_t(picture.width());
    header.height = std::uint32_t(picture.height());
    header.bit_depth = std::uint8_t(bits);
    header.color_type = indexed ? SPNG_COLOR_TYPE_INDEXED : SPNG_COLOR_TYPE_TRUECOLOR;
    ok(spng_set_ihdr(c, &header));
    if (picture.resolution().known()) {
        spng_phys phys{pixelsPerMetre(picture.resolution().x), pixelsPerMetre(picture.resolution().y), 1};
        ok(spng_set_phys(c, &phys));
    }
    if (indexed) {
        spng_plte plte{};
        plte.n_entries = paletteEntriesNeeded(picture);
        for (std::uint32_t i = 0; i < plte.n_entries; ++i) {
            const Colour colour = picture.paletteEntry(int(i));
            plte.entries[i] = {std::uint8_t(redOf(colour)), std::uint8_t(greenOf(colour)), std::uint8_t(blueOf(colour)),
                               255};
        }
        ok(spng_set_plte(c, &plte));
    }
    ok(spng_set_option(c, SPNG_IMG_COMPRESSION_LEVEL, kCompressionLevel));
    ok(spng_set_option(c, SPNG_FILTER_CHOICE, indexed ? SPNG_DISABLE_FILTERING : SPNG_FILTER_CHOICE_ALL));
    ok(spng_encode_image(c, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE));
    const std::size_t rowBytes = (std::size_t(picture.width()) * unsigned(indexed ? bits : 24) + 7) / 8;
    std::vector<std::uint8_t> row(indexed ? 0 : rowBytes);
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* in = picture.row(y);
        if (!indexed) {
            std::uint8_t* out = row.data();
            if (picture.format() == PixelFormat::Bit24) {
                for (int x = 0; x < picture.width(); ++x, in += 3, out += 3) {
                    out[0] = in[2];
                    out[1] = in[1];
                    out[2] = in[0];
                }
            } else {
                withRowAccess(picture, [&](auto access) {
                    for (int x = 0; x < picture.width(); ++x, out += 3) {
                        const Colour colour = access.read(in, x);
                        out[0] = std::uint8_t(redOf(colour));
                        out[1] = std::uint8_t(greenOf(colour));
                        out[2] = std::uint8_t(blueOf(colour));
                    }
                });
            }
            in = row.data();
        }
        const int code = spng_encode_row(c, in, rowBytes);
        if (!(code == SPNG_EOI && y + 1 == picture.height())) ok(code);
        if (y % 16 == 15) sink({});  // a well-compressed picture gives few pieces; the sink may stop the write
    }
    if (stream.error) std::rethrow_exception(stream.error);
    stream.flush();
}

}  // namespace

std::vector<std::uint8_t> writePng(const Picture& picture) {
    std::vector<std::uint8_t> bytes;
    encode(picture,
           [&](std::span<const std::uint8_t> piece) { bytes.insert(bytes.end(), piece.begin(), piece.end()); });
    return bytes;
}

void writePngPieces(const Picture& picture, const ByteSink& sink) {
    if (picture.empty()) throw Error(kNoPictureToSave);
    encode(picture, sink);
}

WriteNote savePngFile(const Picture& picture, const std::string& path) {
    return writeFileAtomically(path, [&](const ByteSink& sink) { writePngPieces(picture, sink); });
}

}  // namespace qav
