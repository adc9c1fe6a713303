/*
 * Encodes a picture as a one-page TIFF entirely in memory and, through saveTiffFile, writes those
 * bytes to a file with writeFileAtomically. kindOf picks one of four encodings, and that choice
 * sets the bit depth, sample count, photometric tag, compression and how each row is prepared.
 * libtiff writes into a Target through the client callbacks below, and its error handler records
 * its first message in the same Target. Tags must all be set before the first scanline, rows go in
 * top to bottom, and the directory is written last.
 */
#include "image/codecs/tiff_writer.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "image/bmp.h"
#include "image/codecs/grey_picture.h"
#include "image/error.h"

namespace qav {
namespace {

// libtiff goes back to the file's start to say where the directory is, so the file is made in
// memory; it is no larger than its compressed pixels.
struct Target {
    // Grows only through writeTarget. Its size is the file's size, which libtiff reads back
    // through targetSize.
    std::vector<std::uint8_t> bytes;
    // The offset of the next write. A seek may move it past the end of bytes.
    std::uint64_t position = 0;
    // Set when growing bytes throws. fail then reports memory rather than libtiff's own message.
    bool outOfMemory = false;
    char firstError[512] = "";
};

// The file is opened with mode "w" only, so every read is refused.
tmsize_t noRead(thandle_t, void*, tmsize_t) { return -1; }

// Resizes the buffer to reach position plus size, which zero-fills any gap a seek left. For
// example, position 100 and size 8 on 50 bytes gives 108 bytes, with bytes 50 to 99 zero.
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

// Any whence other than SEEK_CUR or SEEK_END counts from 0. The result is not limited to the
// buffer's size.
toff_t seekTarget(thandle_t handle, toff_t offset, int whence) {
    auto& t = *static_cast<Target*>(handle);
    const std::uint64_t base = whence == SEEK_CUR ? t.position : whence == SEEK_END ? t.bytes.size() : 0;
    t.position = base + offset;
    return t.position;
}

int closeTarget(thandle_t) { return 0; }
toff_t targetSize(thandle_t handle) { return static_cast<Target*>(handle)->bytes.size(); }
// Returning 0 refuses memory mapping, so libtiff goes through the write and seek callbacks.
int noMap(thandle_t, void**, toff_t*) { return 0; }
void noUnmap(thandle_t, void*, toff_t) {}

// Only the first message is kept, cut to fit 512 bytes including its terminator, because later
// messages usually follow from it.
int keepFirstError(TIFF*, void* user, const char*, const char* format, va_list arguments) {
    auto& t = *static_cast<Target*>(user);
    if (!t.firstError[0]) std::vsnprintf(t.firstError, sizeof t.firstError, format, arguments);
    return 1;
}
int dropWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};
struct TiffClose {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

enum class Kind { Bilevel, Palette, Grey, Rgb };

// Both palette entries must be pure black and pure white, in either order.
bool isBlackAndWhite(const Picture& picture) {
    if (picture.bitCount() != 1) return false;
    const Colour a = picture.paletteEntry(0), b = picture.paletteEntry(1);
    const Colour black = rgb(0, 0, 0), white = rgb(255, 255, 255);
    return (a == black && b == white) || (a == white && b == black);
}

// The bilevel test runs first, so a black-and-white 1-bit picture is never written with a palette.
// Pictures above 8 bits become grey only when isGreyPicture holds.
Kind kindOf(const Picture& picture) {
    if (isBlackAndWhite(picture)) return Kind::Bilevel;
    if (picture.bitCount() <= 8) return Kind::Palette;
    return isGreyPicture(picture) ? Kind::Grey : Kind::Rgb;
}

}  // namespace

std::vector<std::uint8_t> writeTiff(const Picture& picture) {
    if (picture.empty()) throw Error(kNoPictureToSave);
    Target target;
    // A memory failure is reported before any libtiff message, since it may be what caused that
    // message.
    auto fail = [&]() -> Error {
        if (target.outOfMemory) return Error("There is not enough memory to make the TIFF file.");
        return Error(std::string("The TIFF file could not be made: ") +
                     (target.firstError[0] ? target.firstError : "the TIFF library failed") + ".");
    };
    std::unique_ptr<TIFFOpenOptions, OptionsFree> openOptions(TIFFOpenOptionsAlloc());
    if (!openOptions) throw Error("There is not enough memory for the TIFF library.");
    TIFFOpenOptionsSetErrorHandlerExtR(openOptions.get(), keepFirstError, &target);
    TIFFOpenOptionsSetWarningHandlerExtR(openOptions.get(), dropWarning, nullptr);
    {
        // The inner block makes TIFFClose run before the check after it, because closing can still
        // write and fail.
        std::unique_ptr<TIFF, TiffClose> tiff(TIFFClientOpenExt("picture", "w", &target, noRead, writeTarget,
                                                                seekTarget, closeTarget, targetSize, noMap, noUnmap,
                                                                openOptions.get()));
        if (!tiff) throw fail();
        TIFF* t = tiff.get();
        const Kind kind = kindOf(picture);
        const bool palette = kind == Kind::Palette;
        // Bilevel pictures use 1 bit and palette pictures keep their own depth (1, 4 or 8). Grey
        // and RGB use 8 bits per sample.
        const int bits = kind == Kind::Bilevel ? 1 : palette ? picture.bitCount() : 8;
        const int samples = kind == Kind::Rgb ? 3 : 1;
        bool ok = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(picture.width())) &&
                  TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(picture.height())) &&
                  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, std::uint16_t(bits)) &&
                  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(samples)) &&
                  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        std::uint16_t photometric = PHOTOMETRIC_RGB;
        // MINISBLACK when entry 0 is black, so the 1-bit values can be copied unchanged whichever
        // entry is black.
        if (kind == Kind::Bilevel)
            photometric = picture.paletteEntry(0) == rgb(0, 0, 0) ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE;
        else if (palette)
            photometric = PHOTOMETRIC_PALETTE;
        else if (kind == Kind::Grey)
            photometric = PHOTOMETRIC_MINISBLACK;
        ok = ok && TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
        if (kind == Kind::Bilevel) {
            // The whole picture forms one strip for Group 4.
            ok = ok && TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4) &&
                 TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::uint32_t(picture.height()));
        } else {
            ok = ok && TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW) &&
                 TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
            if (!palette) ok = ok && TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        }
        if (palette) {
            // With 4 bits there are 16 entries. Multiplying by 257 stretches 0 to 255 onto 0 to
            // 65535, so 255 becomes 65535.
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

        // Rounds up to whole bytes. Width 10 gives 2 bytes at 1 bit and 30 bytes as RGB.
        const std::size_t rowBytes = (std::size_t(picture.width()) * unsigned(bits * samples) + 7) / 8;
        std::vector<std::uint8_t> row(rowBytes);
        for (int y = 0; y < picture.height(); ++y) {
            const std::uint8_t* in = picture.row(y);
            // The picture's packed row bytes go out as they are, so the encoding follows its
            // palette indices.
            if (kind == Kind::Bilevel || palette) {
                std::memcpy(row.data(), in, rowBytes);
            } else if (kind == Kind::Grey) {
                greyRow(picture, y, row.data());
            } else {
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
            // TIFFWriteScanline gives 1 on success.
            if (TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0) != 1) throw fail();
        }
        if (TIFFWriteDirectory(t) != 1) throw fail();
    }
    // Errors that arise while TIFFClose flushes are only recorded in target, so target is checked
    // again here.
    if (target.firstError[0] || target.outOfMemory) throw fail();
    return std::move(target.bytes);
}

WriteNote saveTiffFile(const Picture& picture, const std::string& path) {
    // The same check also happens inside writeTiff, but here an empty picture is refused before
    // anything else.
    if (picture.empty()) throw Error(kNoPictureToSave);
    const std::vector<std::uint8_t> bytes = writeTiff(picture);
    return writeFileAtomically(path, bytes);
}

}  // namespace qav
