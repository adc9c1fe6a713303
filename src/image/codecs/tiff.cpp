/*
 * Reads one page of a TIFF through libtiff's client I/O callbacks, and writes one page into
 * memory. readTiff and readTiffFile each wrap their bytes in a Source whose readAt callback serves
 * libtiff's reads; decode then checks the signature, opens libtiff with handlers that store its
 * first error and pixel-decoding warning in that Source, and moves to the requested page. From
 * there planFor turns the page's tags into a Plan, the picture is allocated, and readUnits decodes
 * strip by strip or tile by tile through convertPixels; resolution and orientation are applied
 * last. writeTiff picks a Kind for the picture, sets the tags, writes rows into a growing Target
 * vector and returns those bytes once libtiff is closed.
 */
#include "image/codecs/tiff.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "image/codecs/bmp.h"
#include "image/codecs/grey_picture.h"
#include "image/codecs/orientation.h"
#include "image/codecs/resolution.h"
#include "image/codecs/samples.h"
#include "image/error.h"
#include "image/path_rules.h"

namespace qav {
namespace {

// The bytes libtiff reads, from a file or from memory, at the place libtiff last sought. Nothing is
// thrown through libtiff's frames: a read error is kept for the message.
struct Source {
    // Copies the bytes at the given offset into the span and returns how many it copied; it may
    // throw, and readSource catches that.
    std::function<std::size_t(std::uint64_t, std::span<std::uint8_t>)> readAt;
    // Reported to libtiff as the file size, and used as the base for SEEK_END.
    std::uint64_t size = 0;
    // Where the next read starts: seekSource sets it and readSource advances it by the count
    // actually read.
    std::uint64_t position = 0;
    // The first exception message from readAt; libtiffError puts it before anything libtiff says.
    std::string readError;
    char firstError[512] = "";  // libtiff's first error message
    // libtiff's first warning while the pixels are decoded (a fax line or JPEG data that does not
    // decode): the page then holds rows made up by the decoder.
    bool decodingPixels = false;
    // Filled by keepDamageWarning only while decodingPixels is set; readUnits hands it to
    // options.noteDamage.
    char firstDamage[512] = "";
};

// libtiff's read callback. An exception from readAt becomes -1, so it never unwinds through
// libtiff's C frames. At the end of the data a short count comes back.
tmsize_t readSource(thandle_t handle, void* buffer, tmsize_t size) {
    auto& source = *static_cast<Source*>(handle);
    // A zero or negative request reads nothing and never reaches readAt.
    if (size <= 0) return 0;
    try {
        const std::size_t got = source.readAt(
            source.position, std::span<std::uint8_t>(static_cast<std::uint8_t*>(buffer), std::size_t(size)));
        source.position += got;
        return tmsize_t(got);
    } catch (const std::exception& e) {
        // Only the first message is kept, because later failures are usually knock-on effects of
        // the first.
        if (source.readError.empty()) source.readError = e.what();
        return -1;
    }
}

// The source is opened for reading only, so any write is refused.
tmsize_t refuseWrite(thandle_t, void*, tmsize_t) { return -1; }

// The position is returned as computed, without checking it. A read past the end is left to
// readAt, which in readTiff copies nothing. For example, SEEK_END with offset 0 on a 1000-byte
// source gives 1000.
toff_t seekSource(thandle_t handle, toff_t offset, int whence) {
    auto& source = *static_cast<Source*>(handle);
    const std::uint64_t base = whence == SEEK_CUR ? source.position : whence == SEEK_END ? source.size : 0;
    source.position = base + offset;
    return source.position;
}

// The Source belongs to the caller of decode, so closing releases nothing. noMap returning 0 keeps
// libtiff reading through readSource.
int closeSource(thandle_t) { return 0; }
toff_t sourceSize(thandle_t handle) { return static_cast<Source*>(handle)->size; }
int noMap(thandle_t, void**, toff_t*) { return 0; }
void noUnmap(thandle_t, void*, toff_t) {}

// Reading (Source) and writing (Target) both keep libtiff's first error for the message.
template <typename Holder>
int keepFirstError(TIFF*, void* user, const char*, const char* format, va_list arguments) {
    auto& holder = *static_cast<Holder*>(user);
    // vsnprintf cuts the message to fit the 512-byte array, terminator included.
    if (!holder.firstError[0]) std::vsnprintf(holder.firstError, sizeof holder.firstError, format, arguments);
    return 1;  // handled: nothing reaches the terminal
}

// Warnings while the directory is read (unknown tags, repaired fields) are dropped.
int keepDamageWarning(TIFF*, void* user, const char*, const char* format, va_list arguments) {
    auto& source = *static_cast<Source*>(user);
    if (source.decodingPixels && !source.firstDamage[0])
        std::vsnprintf(source.firstDamage, sizeof source.firstDamage, format, arguments);
    return 1;
}

// Deleters for unique_ptr. On every throw path the open options are freed and the TIFF is closed.
struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};
struct TiffClose {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// For example, damaged("scan.tif", "its picture is empty") gives "scan.tif is damaged: its picture
// is empty."
Error damaged(const std::string& name, const std::string& reason) {
    return Error(name + " is damaged: " + reason + ".");
}

Error unsupported(const std::string& name, const std::string& what) {
    return Error(name + " is not supported: " + what + ".");
}

// The message for a libtiff call that failed.
Error libtiffError(const Source& source, const std::string& name) {
    // A failure of the underlying read comes first; libtiff's own text would only describe its
    // effect.
    if (!source.readError.empty()) return Error(source.readError);
    const std::string words = source.firstError[0] ? source.firstError : "the TIFF library could not read it";
    // libtiff's not-a-TIFF wording becomes the plain not-a-TIFF message instead of a damage
    // message.
    if (words.find("Not a TIFF") != std::string::npos) return Error(name + " is not a TIFF file.");
    return damaged(name, words);
}

// How the samples of a page become picture pixels.
enum class Model { Indexed, Indexed2To4, Grey16, Grey, Rgb, Cmyk };

// Made by planFor for the current page, then read by readUnits and convertPixels.
struct Plan {
    Model model;
    PixelFormat format;
    // Filled only for the indexed models; it stays empty for 24-bit pictures.
    std::vector<Colour> palette;
    int bits = 8;     // per sample
    int samples = 1;  // per pixel
    // When alpha is present it equals the number of colour samples, so it names the sample right
    // after the colours.
    int alpha = -1;   // the sample that holds alpha, if any
    // True for associated alpha, whose colour samples are already multiplied by alpha.
    bool premultiplied = false;
    bool zeroIsWhite = false;
    bool separatePlanes = false;  // each sample in a plane of its own (8- and 16-bit samples only)
};

// TIFFGetFieldDefaulted gives libtiff's default for a tag the file leaves out; fallback is used
// only when even that fails. Use it only for tags that carry one value of type T.
template <typename T>
T field(TIFF* tiff, ttag_t tag, T fallback) {
    T value = fallback;
    return TIFFGetFieldDefaulted(tiff, tag, &value) == 1 ? value : fallback;
}

// The checks go in this order: sample format, bit depth, planar layout, colour model, alpha, then
// the model and format are chosen. Anything the readers cannot convert throws unsupported, and
// inconsistent tags throw damaged.
Plan planFor(TIFF* tiff, const Source& source, const std::string& name) {
    Plan plan{};
    plan.bits = field<std::uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    plan.samples = field<std::uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    const auto sampleFormat = field<std::uint16_t>(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    const auto planar = field<std::uint16_t>(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    const auto compression = field<std::uint16_t>(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    std::uint16_t photometric = 0;
    // The tag is read without a default so that its absence can be detected.
    if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) != 1) {
        // Bilevel fax files often leave it out.
        if (plan.samples != 1) throw damaged(name, "it does not say how its samples are coloured");
        photometric = PHOTOMETRIC_MINISWHITE;
    }
    if (sampleFormat != SAMPLEFORMAT_UINT && sampleFormat != SAMPLEFORMAT_VOID)
        throw unsupported(name, "its samples are not unsigned whole numbers");
    if (plan.bits != 1 && plan.bits != 2 && plan.bits != 4 && plan.bits != 8 && plan.bits != 16)
        throw unsupported(name, std::to_string(plan.bits) + "-bit samples");
    // A one-sample page stored as separate planes is laid out like a contiguous one, so it is
    // treated as one.
    plan.separatePlanes = planar == PLANARCONFIG_SEPARATE && plan.samples > 1;
    // Pages with a single sample accept any planar value, because the layout makes no difference
    // to them.
    if (planar != PLANARCONFIG_CONTIG && planar != PLANARCONFIG_SEPARATE && plan.samples > 1)
        throw unsupported(name, "its colour planes are stored apart");
    if (plan.separatePlanes && plan.bits != 8 && plan.bits != 16)
        throw unsupported(name,
                          "its colour planes are stored apart with " + std::to_string(plan.bits) + "-bit samples");
    if (photometric == PHOTOMETRIC_YCBCR) {
        // YCbCr is accepted only through libtiff's JPEG codec, which is told to hand back RGB.
        if (compression != COMPRESSION_JPEG) throw unsupported(name, "YCbCr samples without JPEG compression");
        // The JPEG decoder gives RGB.
        if (TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) != 1) throw libtiffError(source, name);
        photometric = PHOTOMETRIC_RGB;
    }
    int colourSamples = 0;
    switch (photometric) {
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK:
            colourSamples = 1;
            plan.zeroIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
            break;
        case PHOTOMETRIC_PALETTE: colourSamples = 1; break;
        case PHOTOMETRIC_RGB: colourSamples = 3; break;
        case PHOTOMETRIC_SEPARATED:
            // A missing ink set counts as CMYK.
            if (field<std::uint16_t>(tiff, TIFFTAG_INKSET, INKSET_CMYK) != INKSET_CMYK)
                throw unsupported(name, "inks other than cyan, magenta, yellow and black");
            colourSamples = 4;
            break;
        default:
            throw unsupported(name,
                              "its colour model (photometric interpretation " + std::to_string(photometric) + ")");
    }
    // For example, an RGB page with two samples per pixel is refused here.
    if (plan.samples < colourSamples) throw damaged(name, "it has fewer samples per pixel than its colours need");
    std::uint16_t extraCount = 0;
    std::uint16_t* extraKinds = nullptr;
    // Only the first extra sample is examined. Any further extra samples are skipped, because
    // convertPixels steps over plan.samples per pixel.
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds) == 1 && extraCount > 0 &&
        plan.samples > colourSamples &&
        (extraKinds[0] == EXTRASAMPLE_ASSOCALPHA || extraKinds[0] == EXTRASAMPLE_UNASSALPHA)) {
        // For example, RGBA puts alpha at sample 3 and grey plus alpha puts it at sample 1.
        plan.alpha = colourSamples;
        plan.premultiplied = extraKinds[0] == EXTRASAMPLE_ASSOCALPHA;
    }

    const bool single = plan.samples == 1;
    if (photometric == PHOTOMETRIC_PALETTE) {
        // A palette page with extra samples is refused along with deeper ones.
        if (!single || plan.bits > 8) throw unsupported(name, "palette pages of more than 8 bits");
        std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) != 1)
            throw damaged(name, "its palette is missing");
        // Reads 2^bits colormap entries, for example 16 for a 4-bit page. Each 16-bit entry is
        // rounded to 8 bits, so 65535 gives 255 and 32768 gives 128.
        for (int i = 0; i < (1 << plan.bits); ++i)
            plan.palette.push_back(rgb(sample16To8(red[i]), sample16To8(green[i]), sample16To8(blue[i])));
        plan.model = plan.bits == 2 ? Model::Indexed2To4 : Model::Indexed;
        plan.format = indexedFormatFor(plan.bits);
        return plan;
    }
    // A single grey sample becomes an indexed picture whose palette is a grey ramp. Min-is-white
    // is handled by reversing the ramp, so the indexes are copied unchanged.
    if (colourSamples == 1 && single) {
        if (plan.bits == 16) {
            plan.model = Model::Grey16;
            plan.format = PixelFormat::Bit8;
            // 16-bit grey becomes an 8-bit index into a 256-level ramp. For example, 65535 gives
            // index 255, which is black when zero is white.
            plan.palette = greyLevels(8, plan.zeroIsWhite);
        } else {
            plan.model = plan.bits == 2 ? Model::Indexed2To4 : Model::Indexed;
            plan.format = indexedFormatFor(plan.bits);
            plan.palette = greyLevels(plan.bits, plan.zeroIsWhite);
        }
        return plan;
    }
    // Sub-8-bit pages with more than one sample, such as grey with alpha or RGB, are refused.
    if (plan.bits < 8) throw unsupported(name, std::to_string(plan.bits) + "-bit colour samples");
    // Grey with alpha lands here as Grey and is converted to 24-bit pixels.
    plan.model = colourSamples == 1 ? Model::Grey : colourSamples == 3 ? Model::Rgb : Model::Cmyk;
    plan.format = PixelFormat::Bit24;
    return plan;
}

// One pixel's colour samples (of the scale max) to B, G, R bytes.
template <typename Sample>
void colourPixel(const Plan& plan, const Sample* s, std::uint8_t* out) {
    constexpr std::uint32_t max = sizeof(Sample) == 1 ? 255 : 65535;
    std::uint32_t r, g, b;
    switch (plan.model) {
        // When zero is white the sample is inverted.
        case Model::Grey: r = g = b = plan.zeroIsWhite ? max - s[0] : s[0]; break;
        case Model::Cmyk: {
            // Ink amounts: 0 is no ink.
            const std::uint32_t paper = max - s[3];
            // Each colour is scaled by the paper left uncovered by black. With 8-bit samples, C=0
            // and K=0 give r=255, C=255 gives r=0, and C=0 with K=128 gives paper 127 and
            // r=(255*127+127)/255=127.
            r = ((max - s[0]) * paper + max / 2) / max;
            g = ((max - s[1]) * paper + max / 2) / max;
            b = ((max - s[2]) * paper + max / 2) / max;
            break;
        }
        default: r = s[0], g = s[1], b = s[2]; break;
    }
    if (plan.alpha >= 0) {
        const std::uint32_t a = s[plan.alpha];
        if (plan.premultiplied) {
            // Premultiplied colour already carries alpha's share, so adding white's share (max -
            // a) lays it over white. min clamps samples that are larger than their alpha. For
            // example, r=100 and a=200 give 155.
            r = std::min(max, r + max - a), g = std::min(max, g + max - a), b = std::min(max, b + max - a);
        } else {
            // For example, with 8-bit samples r=0 and a=0 give 255 (white), and r=0 and a=255 give
            // 0.
            r = overWhite(r, a, max), g = overWhite(g, a, max), b = overWhite(b, a, max);
        }
    }
    if constexpr (sizeof(Sample) == 1) {
        out[0] = std::uint8_t(b), out[1] = std::uint8_t(g), out[2] = std::uint8_t(r);
    } else {
        out[0] = sample16To8(b), out[1] = sample16To8(g), out[2] = sample16To8(r);
    }
}

// count decoded pixels into a picture row from pixel x0 on (a multiple of 16 where a tile starts).
void convertPixels(const Plan& plan, const std::uint8_t* in, std::uint8_t* row, std::uint32_t x0, std::uint32_t count) {
    switch (plan.model) {
        case Model::Indexed:
            // x0*bits/8 is exact because x0 is a multiple of 16. For example, x0=32 at 4 bits
            // starts at byte 16, and count=10 copies 5 bytes. A partial last byte is copied whole.
            std::memcpy(row + std::size_t(x0) * unsigned(plan.bits) / 8, in,
                        (std::size_t(count) * unsigned(plan.bits) + 7) / 8);
            return;
        // widen2To4 needs an even x0, which the multiple-of-16 tile width guarantees.
        case Model::Indexed2To4: widen2To4(in, row, x0, count); return;
        case Model::Grey16:
            for (std::uint32_t x = 0; x < count; ++x) {
                std::uint16_t v;
                std::memcpy(&v, in + 2 * x, 2);
                // Bit8 pictures hold one byte per pixel. The memcpy reads each two-byte sample
                // without needing alignment.
                row[x0 + x] = sample16To8(v);
            }
            return;
        default: break;
    }
    // 24-bit picture rows take 3 bytes per pixel, in B, G, R order.
    std::uint8_t* out = row + std::size_t(x0) * 3;
    if (plan.bits == 16) {
        // Each pixel's samples are copied into an aligned uint16 array, because in may not be
        // 2-byte aligned.
        std::vector<std::uint16_t> samples(std::size_t(plan.samples));
        for (std::uint32_t x = 0; x < count; ++x, in += 2 * plan.samples, out += 3) {
            std::memcpy(samples.data(), in, 2 * samples.size());
            colourPixel(plan, samples.data(), out);
        }
    } else if (plan.model == Model::Rgb && plan.samples == 3) {
        // Plain 8-bit RGB needs only the byte swap to B, G, R.
        for (std::uint32_t x = 0; x < count; ++x, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    } else {
        // Here go 8-bit grey with alpha, CMYK, and RGB with alpha or extra samples.
        for (std::uint32_t x = 0; x < count; ++x, in += plan.samples, out += 3) colourPixel(plan, in, out);
    }
}

// count samples of one plane into every planes-th place of the pixels.
void interleavePlane(const std::uint8_t* plane, std::uint8_t* pixels, std::size_t count, int index, int planes,
                     std::size_t sampleBytes) {
    // For example, with planes=3, sampleBytes=1 and index=1, plane byte i goes to pixels[1+3*i].
    const std::size_t step = std::size_t(planes) * sampleBytes;
    std::uint8_t* out = pixels + std::size_t(index) * sampleBytes;
    for (std::size_t i = 0; i < count; ++i, out += step, plane += sampleBytes) std::memcpy(out, plane, sampleBytes);
}

std::string sizeText(std::uint32_t width, std::uint32_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// Decodes the strips or tiles of the current page into the picture.
void readUnits(TIFF* tiff, const Plan& plan, Picture& picture, Source& source, const std::string& name,
               const ReadOptions& options) {
    const std::uint32_t width = std::uint32_t(picture.width()), height = std::uint32_t(picture.height());
    const bool tiled = TIFFIsTiled(tiff) != 0;
    // A strip always spans the full width.
    std::uint32_t unitWidth = width, unitHeight = 0;
    if (tiled) {
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &unitWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &unitHeight);
        // Tile widths must be multiples of 16 so that each tile's left edge meets the byte and
        // even-pixel alignment convertPixels relies on.
        if (unitWidth == 0 || unitHeight == 0 || unitWidth % 16 != 0) throw damaged(name, "its tile size is invalid");
    } else {
        // RowsPerStrip may exceed the height, so it is clamped; zero is taken as the whole page.
        unitHeight = std::min(field<std::uint32_t>(tiff, TIFFTAG_ROWSPERSTRIP, height), height);
        if (unitHeight == 0) unitHeight = height;
    }
    // With separate planes these sizes cover one plane only, hence the multiplication by planes
    // below.
    const tmsize_t unitBytes = tiled ? TIFFTileSize(tiff) : TIFFStripSize(tiff);
    const tmsize_t rowBytes = tiled ? TIFFTileRowSize(tiff) : TIFFScanlineSize(tiff);
    if (unitBytes <= 0 || rowBytes <= 0) throw libtiffError(source, name);
    // With separate planes a unit and a row hold one sample of each pixel.
    const int planes = plan.separatePlanes ? plan.samples : 1;
    const std::size_t sampleBytes = std::size_t(plan.bits) / 8;
    const tmsize_t pixelRowBytes = rowBytes * planes;
    // The whole interleaved unit must fit within the pixel budget before anything is allocated.
    if (std::uint64_t(unitBytes) * unsigned(planes) > options.maxPixelBytes)
        throw unsupported(name,
                          "its strips or tiles need more than " + memorySizeText(options.maxPixelBytes) + " of memory");
    // Holds one unit with all its samples interleaved, pixelRowBytes to a row.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(unitBytes) * unsigned(planes));
    // Receives one plane at a time before interleavePlane spreads it into buffer.
    std::vector<std::uint8_t> planeBuffer(plan.separatePlanes ? static_cast<std::size_t>(unitBytes) : 0);
    // For example, a width of 1000 with 256-wide tiles gives 4 across, and the last tile's columns
    // are 1000-768=232.
    const std::uint32_t across = (width + unitWidth - 1) / unitWidth;
    const std::uint32_t down = (height + unitHeight - 1) / unitHeight;
    const std::uint64_t total = std::uint64_t(across) * down;
    // From here on, libtiff warnings are kept as damage.
    source.decodingPixels = true;
    bool shortUnit = false;
    for (std::uint32_t unitY = 0; unitY < down; ++unitY) {
        // The bottom strip or tile row covers only what is left of the page.
        const std::uint32_t top = unitY * unitHeight, rows = std::min(unitHeight, height - top);
        for (std::uint32_t unitX = 0; unitX < across; ++unitX) {
            const std::uint32_t left = unitX * unitWidth, columns = std::min(unitWidth, width - left);
            // One unit, or with separate planes the same unit of each plane in turn, its samples
            // put in their places among the others'.
            for (int plane = 0; plane < planes; ++plane) {
                std::uint8_t* into = plan.separatePlanes ? planeBuffer.data() : buffer.data();
                // A strip is asked only for the rows it holds. A tile is always read at full size,
                // because tiles are stored full even past the page edge. The plane number selects
                // that plane's strip or tile.
                const tmsize_t got =
                    tiled ? TIFFReadEncodedTile(tiff, TIFFComputeTile(tiff, left, top, 0, std::uint16_t(plane)), into,
                                                unitBytes)
                          : TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, top, std::uint16_t(plane)), into,
                                                 rowBytes * tmsize_t(rows));
                if (got < 0) throw libtiffError(source, name);
                // Only the rows that lie inside the page are required; for a tile this excludes
                // its padding rows.
                if (got < rowBytes * tmsize_t(rows)) {  // the rest of a short unit reads as zero
                    std::memset(into + got, 0, std::size_t(rowBytes * tmsize_t(rows) - got));
                    shortUnit = true;
                }
                if (plan.separatePlanes)
                    interleavePlane(planeBuffer.data(), buffer.data(), std::size_t(rowBytes) * rows / sampleBytes,
                                    plane, planes, sampleBytes);
            }
            // Only the columns inside the page are converted, so tile padding to the right is
            // skipped.
            for (std::uint32_t i = 0; i < rows; ++i)
                convertPixels(plan, buffer.data() + std::size_t(pixelRowBytes) * i, picture.row(int(top + i)), left,
                              columns);
            // Progress is counted in units finished out of all the units on the page.
            options.report(std::uint64_t(unitY) * across + unitX + 1, total);
        }
    }
    source.decodingPixels = false;
    // libtiff's own warning takes precedence over the generic short-unit note; at most one note is
    // given.
    if (source.firstDamage[0])
        options.noteDamage(source.firstDamage);
    else if (shortUnit)
        options.noteDamage(std::string(tiled ? "a tile" : "a strip") + " holds fewer rows than the page needs");
}

Resolution resolutionOf(TIFF* tiff) {
    float x = 0, y = 0;
    // Both resolutions are needed. Without them the resolution is left unknown.
    if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) != 1 || TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y) != 1) return {};
    const auto unit = field<std::uint16_t>(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // A missing unit counts as inches, and any unit other than inch or centimetre is passed on as
    // None.
    return resolutionFrom(x, y,
                          unit == RESUNIT_INCH         ? ResolutionUnit::Inch
                          : unit == RESUNIT_CENTIMETER ? ResolutionUnit::Centimetre
                                                       : ResolutionUnit::None);
}

TiffPage decode(Source& source, const std::string& name, const ReadOptions& options) {
    std::uint8_t start[kSignatureBytes] = {};
    // The signature is checked before libtiff is opened, so a non-TIFF gets a plain message. A
    // short file gives a shorter span.
    if (pictureKindOfContent(std::span<const std::uint8_t>(start, source.readAt(0, start))) != PictureKind::Tiff)
        throw Error(name + " is not a TIFF file.");
    std::unique_ptr<TIFFOpenOptions, OptionsFree> openOptions(TIFFOpenOptionsAlloc());
    if (!openOptions) throw Error("There is not enough memory for the TIFF library.");
    TIFFOpenOptionsSetErrorHandlerExtR(openOptions.get(), keepFirstError<Source>, &source);
    TIFFOpenOptionsSetWarningHandlerExtR(openOptions.get(), keepDamageWarning, &source);
    // No single block libtiff allocates for a page may exceed what the picture itself may take.
    TIFFOpenOptionsSetMaxSingleMemAlloc(
        openOptions.get(), tmsize_t(std::max<std::uint64_t>(options.maxPixelBytes, std::uint64_t(16) << 20)));
    // "m": the file is read, never mapped.
    std::unique_ptr<TIFF, TiffClose> tiff(TIFFClientOpenExt(name.c_str(), "rm", &source, readSource, refuseWrite,
                                                            seekSource, closeSource, sourceSize, noMap, noUnmap,
                                                            openOptions.get()));
    if (!tiff) throw libtiffError(source, name);
    // Counting the pages walks the chain of directories; a chain that loops or breaks ends the count
    // where libtiff stops.
    const int pageCount = std::max(1, int(TIFFNumberOfDirectories(tiff.get())));
    // Page 0 is the directory libtiff opens on; any other page must be reached with
    // TIFFSetDirectory, and failing that counts as no such page.
    if (options.page < 0 || options.page >= pageCount ||
        (options.page > 0 && TIFFSetDirectory(tiff.get(), tdir_t(options.page)) != 1))
        throw noSuchPage(name, options.page, pageCount);
    std::uint32_t width = 0, height = 0;
    if (TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) != 1 ||
        TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) != 1)
        throw damaged(name, "its width or height is missing");
    if (width == 0 || height == 0) throw damaged(name, "its picture is empty");
    // Picture takes int sizes, so each dimension must fit in a signed 32-bit value.
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF) throw unsupported(name, "its width or height is too large");
    const Plan plan = planFor(tiff.get(), source, name);
    // The picture's size is checked against the budget before it is allocated.
    if (Picture::bytesFor(width, height, bitsPerPixel(plan.format)) > options.maxPixelBytes)
        throw unsupported(name, "its " + sizeText(width, height) + " pixels need more than " +
                                    memorySizeText(options.maxPixelBytes) + " of memory");
    TiffPage page{Picture(kForOverwrite, int(width), int(height), plan.format, plan.palette), pageCount};
    readUnits(tiff.get(), plan, page.picture, source, name, options);
    page.picture.setResolution(resolutionOf(tiff.get()));
    // Orientation is applied last, after the pixels and resolution are in place; a missing tag
    // means top-left.
    applyOrientation(page.picture, field<std::uint16_t>(tiff.get(), TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT));
    return page;
}

}  // namespace

// The lambda copies the span, not the bytes, so they must stay alive until decode returns. For
// example, offset 90 into 100 bytes with 32 requested copies 10.
TiffPage readTiff(std::span<const std::uint8_t> bytes, const std::string& name, const ReadOptions& options) {
    Source source;
    source.size = bytes.size();
    source.readAt = [bytes](std::uint64_t offset, std::span<std::uint8_t> out) -> std::size_t {
        if (offset >= bytes.size()) return 0;
        const std::size_t n = std::min<std::uint64_t>(out.size(), bytes.size() - offset);
        std::memcpy(out.data(), bytes.data() + offset, n);
        return n;
    };
    return decode(source, name, options);
}

TiffPage readTiffFile(const InputFile& file, const std::string& name, const ReadOptions& options) {
    Source source;
    source.size = file.size();
    // The file is held by reference; an exception from its readAt is caught in readSource.
    source.readAt = [&file](std::uint64_t offset, std::span<std::uint8_t> out) { return file.readAt(offset, out); };
    return decode(source, name, options);
}

// ---- writing ----

namespace {

// libtiff goes back to the file's start to say where the directory is, so the file is made in
// memory; it is no larger than its compressed pixels.
struct Target {
    // Grows as libtiff writes; seeks back let later writes overwrite bytes already there.
    std::vector<std::uint8_t> bytes;
    std::uint64_t position = 0;
    // Set when growing the vector throws, so fail() can report memory rather than libtiff's text.
    bool outOfMemory = false;
    char firstError[512] = "";
};

tmsize_t noRead(thandle_t, void*, tmsize_t) { return -1; }

// A write past the end grows the vector, and resize zero-fills any gap. For example, a position of
// 100 with 8 bytes on a 50-byte vector gives 108 bytes, with bytes 50 to 99 set to zero.
tmsize_t writeTarget(thandle_t handle, void* buffer, tmsize_t size) {
    auto& t = *static_cast<Target*>(handle);
    if (size < 0) return -1;
    try {
        const std::size_t end = std::size_t(t.position) + std::size_t(size);
        if (end > t.bytes.size()) t.bytes.resize(end);
        std::memcpy(t.bytes.data() + t.position, buffer, std::size_t(size));
        t.position = end;
        return size;
    } catch (...) {
        t.outOfMemory = true;
        return -1;
    }
}

toff_t seekTarget(thandle_t handle, toff_t offset, int whence) {
    auto& t = *static_cast<Target*>(handle);
    const std::uint64_t base = whence == SEEK_CUR ? t.position : whence == SEEK_END ? t.bytes.size() : 0;
    t.position = base + offset;
    return t.position;
}

int closeTarget(thandle_t) { return 0; }
toff_t targetSize(thandle_t handle) { return static_cast<Target*>(handle)->bytes.size(); }
// Warnings while writing are discarded.
int dropWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

enum class Kind { Bilevel, Palette, Grey, Rgb };

// Only 1-bit pictures whose two palette entries are exactly black and white, in either order.
bool isBlackAndWhite(const Picture& picture) {
    if (picture.bitCount() != 1) return false;
    const Colour a = picture.paletteEntry(0), b = picture.paletteEntry(1);
    const Colour black = rgb(0, 0, 0), white = rgb(255, 255, 255);
    return (a == black && b == white) || (a == white && b == black);
}

// A 1-bit picture with other colours becomes Palette, as do 4- and 8-bit pictures; deeper pictures
// are grey or RGB.
Kind kindOf(const Picture& picture) {
    if (isBlackAndWhite(picture)) return Kind::Bilevel;
    if (picture.bitCount() <= 8) return Kind::Palette;
    return isGreyPicture(picture) ? Kind::Grey : Kind::Rgb;
}

}  // namespace

std::vector<std::uint8_t> writeTiff(const Picture& picture) {
    if (picture.empty()) throw Error(kNoPictureToSave);
    Target target;
    // Running out of memory is reported before any libtiff text.
    auto fail = [&]() -> Error {
        if (target.outOfMemory) return Error("There is not enough memory to make the TIFF file.");
        return Error(std::string("The TIFF file could not be made: ") +
                     (target.firstError[0] ? target.firstError : "the TIFF library failed") + ".");
    };
    std::unique_ptr<TIFFOpenOptions, OptionsFree> openOptions(TIFFOpenOptionsAlloc());
    if (!openOptions) throw Error("There is not enough memory for the TIFF library.");
    TIFFOpenOptionsSetErrorHandlerExtR(openOptions.get(), keepFirstError<Target>, &target);
    TIFFOpenOptionsSetWarningHandlerExtR(openOptions.get(), dropWarning, nullptr);
    {
        std::unique_ptr<TIFF, TiffClose> tiff(TIFFClientOpenExt("picture", "w", &target, noRead, writeTarget,
                                                                seekTarget, closeTarget, targetSize, noMap, noUnmap,
                                                                openOptions.get()));
        if (!tiff) throw fail();
        TIFF* t = tiff.get();
        const Kind kind = kindOf(picture);
        const bool palette = kind == Kind::Palette;
        // Bilevel pictures give 1 bit, palette pictures their own bit count (1, 4 or 8), and grey
        // and RGB 8 bits.
        const int bits = kind == Kind::Bilevel ? 1 : palette ? picture.bitCount() : 8;
        const int samples = kind == Kind::Rgb ? 3 : 1;
        bool ok = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(picture.width())) &&
                  TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(picture.height())) &&
                  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, std::uint16_t(bits)) &&
                  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(samples)) &&
                  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        std::uint16_t photometric = PHOTOMETRIC_RGB;
        if (kind == Kind::Bilevel)
            photometric = picture.paletteEntry(0) == rgb(0, 0, 0) ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE;
        else if (palette)
            photometric = PHOTOMETRIC_PALETTE;
        else if (kind == Kind::Grey)
            photometric = PHOTOMETRIC_MINISBLACK;
        ok = ok && TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
        if (kind == Kind::Bilevel) {
            // A Group 4 page is stored as a single strip covering the whole height.
            ok = ok && TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4) &&
                 TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::uint32_t(picture.height()));
        } else {
            ok = ok && TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW) &&
                 TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
            // The predictor is set only for grey and RGB samples, not for palette indexes.
            if (!palette) ok = ok && TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        }
        if (palette) {
            // Scaling by 257 maps 0 to 0 and 255 to 65535.
            const std::size_t entries = std::size_t(1) << bits;
            std::vector<std::uint16_t> red(entries), green(entries), blue(entries);
            for (std::size_t i = 0; i < entries; ++i) {
                const Colour c = picture.paletteEntry(int(i));
                red[i] = std::uint16_t(redOf(c) * 257);
                green[i] = std::uint16_t(greenOf(c) * 257);
                blue[i] = std::uint16_t(blueOf(c) * 257);
            }
            ok = ok && TIFFSetField(t, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
        }
        const Resolution resolution = picture.resolution();
        if (resolution.known())
            ok = ok && TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
                 TIFFSetField(t, TIFFTAG_XRESOLUTION, float(resolution.x)) &&
                 TIFFSetField(t, TIFFTAG_YRESOLUTION, float(resolution.y));
        if (!ok) throw fail();

        // For example, a width of 10 gives 5 bytes at 4 bits and 30 bytes for RGB.
        const std::size_t rowBytes = (std::size_t(picture.width()) * unsigned(bits * samples) + 7) / 8;
        std::vector<std::uint8_t> row(rowBytes);
        for (int y = 0; y < picture.height(); ++y) {
            const std::uint8_t* in = picture.row(y);
            if (kind == Kind::Bilevel || palette) {
                std::memcpy(row.data(), in, rowBytes);
            } else if (kind == Kind::Grey) {
                greyRow(picture, y, row.data());
            } else {
                // Reads each pixel's colour whatever the picture's own format is, and writes it as
                // R, G, B.
                withRowAccess(picture, [&](auto access) {
                    std::uint8_t* out = row.data();
                    for (int x = 0; x < picture.width(); ++x, out += 3) {
                        const Colour c = access.read(in, x);
                        out[0] = std::uint8_t(redOf(c));
                        out[1] = std::uint8_t(greenOf(c));
                        out[2] = std::uint8_t(blueOf(c));
                    }
                });
            }
            // Rows are written in order from the top, which compressed scanline writing needs.
            if (TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0) != 1) throw fail();
        }
        // The directory goes after all the rows.
        if (TIFFWriteDirectory(t) != 1) throw fail();
    }
    // Errors reported while closing, or during writes that looked successful, are caught here.
    if (target.firstError[0] || target.outOfMemory) throw fail();
    return std::move(target.bytes);
}

WriteNote saveTiffFile(const Picture& picture, const std::string& path) {
    if (picture.empty()) throw Error(kNoPictureToSave);
    // The whole file is built in memory first, so an Error from writeTiff is thrown before
    // writeFileAtomically is called.
    const std::vector<std::uint8_t> bytes = writeTiff(picture);
    return writeFileAtomically(path, bytes);
}

}  // namespace qav
