#include "image/codecs/jpeg.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <exception>
#include <jerror.h>
#include <jpeglib.h>

#include "image/codecs/bmp.h"
#include "image/codecs/grey_picture.h"
#include "image/codecs/orientation.h"
#include "image/codecs/resolution.h"
#include "image/error.h"

namespace qav {
namespace {

// Each progressive scan is a pass over the whole picture; a file with thousands of tiny scans
// would keep the decoder busy for minutes.
constexpr int kMaxScans = 100;

// In a Huffman-coded file every 8x8 block costs at least one bit, so a complete file has at least
// one bit per block. A file shorter than a sixteenth of that is a header that lies about its size
// or a file that lost nearly everything; it is refused before anything is allocated for that size.
// Arithmetic coding spends far less than a bit on a flat block (a flat 12-megapixel picture takes
// about 125 bytes), so no such bound holds for it: those files are bounded by the memory limit alone.
constexpr std::uint64_t kTruncationAllowance = 16;

constexpr int kGreyLevels = 236;

// Nearest of the kGreyLevels evenly spaced greys for each decoded grey value.
constexpr std::array<std::uint8_t, 256> kGreyIndex = [] {
    std::array<std::uint8_t, 256> table{};
    for (int g = 0; g < 256; ++g) table[std::size_t(g)] = std::uint8_t((g * (kGreyLevels - 1) + 127) / 255);
    return table;
}();

std::vector<Colour> greyPalette() {
    std::vector<Colour> palette;
    for (int i = 0; i < kGreyLevels; ++i) {
        int v = (i * 255 + 117) / (kGreyLevels - 1);
        palette.push_back(rgb(v, v, v));
    }
    return palette;
}

// Why a decoding ended early besides libjpeg's own errors.
enum class Failure { Libjpeg, TooManyScans, ReadError, Stopped };

struct ErrorManager {
    jpeg_error_mgr pub;  // first member: libjpeg's pointer to it is a pointer to the whole
    std::jmp_buf jump;
    Failure failure = Failure::Libjpeg;
    char message[JMSG_LENGTH_MAX];      // libjpeg's words, or the reason of a read error
    char damage[JMSG_LENGTH_MAX] = "";  // libjpeg's first warning about damaged data
};

[[noreturn]] void failWith(j_common_ptr info, Failure failure, const char* message) {
    auto* error = reinterpret_cast<ErrorManager*>(info->err);
    error->failure = failure;
    std::snprintf(error->message, sizeof error->message, "%s", message);
    std::longjmp(error->jump, 1);
}

// Replaces libjpeg's handler, which would print the message and end the process. The code stays in
// msg_code for the text the user sees.
[[noreturn]] void onError(j_common_ptr info) {
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    failWith(info, Failure::Libjpeg, message);
}

// Warnings still give a picture. Those about damaged data (a file cut short, bytes that do not
// decode) mean that rows came out grey or wrong: the first is kept for the reader's damage note.
// Nothing is printed.
void keepDamageWarning(j_common_ptr info, int level) {
    if (level >= 0) return;  // trace messages
    ++info->err->num_warnings;
    switch (info->err->msg_code) {
        case JWRN_BOGUS_PROGRESSION:
        case JWRN_EXTRANEOUS_DATA:
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_JPEG_EOF:
        case JWRN_MUST_RESYNC: {
            auto* error = reinterpret_cast<ErrorManager*>(info->err);
            if (!error->damage[0]) (*info->err->format_message)(info, error->damage);
            break;
        }
        default: break;
    }
}

struct ProgressMonitor {
    jpeg_progress_mgr pub;  // first member, as above
    const ReadOptions* options;
};

// Called by libjpeg between rows and scans: limits the scans and tells the caller how far it is.
void monitorProgress(j_common_ptr info) {
    auto* monitor = reinterpret_cast<ProgressMonitor*>(info->progress);
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans)
        failWith(info, Failure::TooManyScans, "");
    if (!monitor->options->progress) return;
    const jpeg_progress_mgr& p = monitor->pub;
    const std::uint64_t perPass = 1000;
    const std::uint64_t passes = std::uint64_t(std::max(p.total_passes, p.completed_passes + 1));
    const std::uint64_t within = p.pass_limit > 0 ? std::uint64_t(std::clamp(p.pass_counter, 0L, p.pass_limit)) *
                                                        perPass / std::uint64_t(p.pass_limit)
                                                  : 0;
    bool goOn = false;
    try {
        goOn = monitor->options->progress(std::uint64_t(p.completed_passes) * perPass + within, passes * perPass);
    } catch (...) {
        goOn = false;  // nothing may be thrown through libjpeg's frames
    }
    if (!goOn) failWith(info, Failure::Stopped, "");
}

// Feeds libjpeg from an open file through a small buffer, so the file is never held whole.
struct FileFeeder {
    jpeg_source_mgr pub;  // first member, as above
    const InputFile* file = nullptr;
    std::uint64_t offset = 0;
    std::vector<JOCTET> buffer;
};

constexpr JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void startFeeding(j_decompress_ptr) {}
void endFeeding(j_decompress_ptr) {}

boolean fillFromFile(j_decompress_ptr info) {
    auto* feeder = reinterpret_cast<FileFeeder*>(info->src);
    std::size_t got = 0;
    char why[JMSG_LENGTH_MAX] = "";
    try {
        got = feeder->file->readAt(feeder->offset, std::span<std::uint8_t>(feeder->buffer));
    } catch (const std::exception& e) {
        std::snprintf(why, sizeof why, "%s", e.what());
    }
    if (why[0]) failWith(reinterpret_cast<j_common_ptr>(info), Failure::ReadError, why);
    if (got == 0) {
        // A file cut short ends as if its end marker followed, as libjpeg's own sources do.
        feeder->pub.next_input_byte = kEndOfImage;
        feeder->pub.bytes_in_buffer = sizeof kEndOfImage;
        return TRUE;
    }
    feeder->offset += got;
    feeder->pub.next_input_byte = feeder->buffer.data();
    feeder->pub.bytes_in_buffer = got;
    return TRUE;
}

void skipInFile(j_decompress_ptr info, long count) {
    auto* feeder = reinterpret_cast<FileFeeder*>(info->src);
    if (count <= 0) return;
    if (std::size_t(count) <= feeder->pub.bytes_in_buffer) {
        feeder->pub.next_input_byte += count;
        feeder->pub.bytes_in_buffer -= std::size_t(count);
        return;
    }
    feeder->offset += std::uint64_t(count) - feeder->pub.bytes_in_buffer;
    feeder->pub.bytes_in_buffer = 0;
    (*feeder->pub.fill_input_buffer)(info);
}

// The libjpeg state of one decoding.
struct Decompressor {
    jpeg_decompress_struct info{};
    ErrorManager error{};
    ProgressMonitor progress{};
    FileFeeder feeder{};

    explicit Decompressor(const ReadOptions& options) {
        info.err = jpeg_std_error(&error.pub);
        error.pub.error_exit = onError;
        error.pub.emit_message = keepDamageWarning;
        progress.pub.progress_monitor = monitorProgress;
        progress.options = &options;
    }
    // Safe also when creation failed half-way: it frees what the memory manager holds, if anything.
    ~Decompressor() { jpeg_destroy_decompress(&info); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
};

// Runs libjpeg calls (of a Decompressor or a Compressor) with the way back for errors in place;
// false when libjpeg gave up, with its message in the error manager. A step must hold nothing with
// a destructor: the longjmp would skip it.
template <typename Codec, typename Step>
bool guarded(Codec& codec, const Step& step) {
    if (setjmp(codec.error.jump)) return false;
    step();
    return true;
}

PixelFormat pictureFormat(const jpeg_decompress_struct& info) {
    return info.jpeg_color_space == JCS_GRAYSCALE ? PixelFormat::Bit8 : PixelFormat::Bit24;
}

J_COLOR_SPACE outputSpace(J_COLOR_SPACE fileSpace) {
    switch (fileSpace) {
        case JCS_GRAYSCALE: return JCS_GRAYSCALE;
        case JCS_CMYK:
        case JCS_YCCK: return JCS_CMYK;  // libjpeg gives no RGB for these; converted row by row
        default: return JCS_EXT_BGR;     // the byte order of a 24-bit picture row
    }
}

// Four-ink rows to B, G, R. The inks are taken as inverted (255 is no ink) in every file, with or
// without Adobe's marker: that is how the programs that write such files store them, and how
// libjpeg's own tools and the common decoders read them. YCCK files arrive here as the same inks.
void cmykToBgr(const JSAMPLE* in, std::uint8_t* out, int width) {
    for (int x = 0; x < width; ++x, in += 4, out += 3) {
        const int c = in[0], m = in[1], y = in[2], k = in[3];
        out[0] = std::uint8_t((y * k + 127) / 255);
        out[1] = std::uint8_t((m * k + 127) / 255);
        out[2] = std::uint8_t((c * k + 127) / 255);
    }
}

// Decodes the rows straight into the picture, which has the decoder's output size.
void readRows(jpeg_decompress_struct& info, Picture& picture) {
    constexpr int kBatch = 16;
    const bool cmyk = info.out_color_space == JCS_CMYK;
    const bool grey = info.out_color_space == JCS_GRAYSCALE;
    JSAMPARRAY inks = cmyk ? (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                       info.output_width * 4, kBatch)
                           : nullptr;
    JSAMPROW rows[kBatch];
    while (info.output_scanline < info.output_height) {
        const int first = int(info.output_scanline);
        const int count = std::min(kBatch, int(info.output_height) - first);
        for (int i = 0; i < count; ++i) rows[i] = cmyk ? inks[i] : picture.row(first + i);
        const int got = int(jpeg_read_scanlines(&info, rows, JDIMENSION(count)));
        if (got == 0) {  // cannot happen with these sources; never loop on it, and leave no row unset
            for (int y = first; y < picture.height(); ++y) std::memset(picture.row(y), 0, picture.stride());
            break;
        }
        for (int i = 0; i < got; ++i) {
            std::uint8_t* row = picture.row(first + i);
            if (cmyk)
                cmykToBgr(inks[i], row, picture.width());
            else if (grey)
                for (int x = 0; x < picture.width(); ++x) row[x] = kGreyIndex[row[x]];
        }
    }
    // Trailing data after the last row is not read: the picture is complete.
}

Error damaged(const std::string& name, const std::string& reason) {
    return Error(name + " is damaged: " + reason + ".");
}

Error unsupported(const std::string& name, const std::string& what) {
    return Error(name + " is not supported: " + what + ".");
}

// The user's text for a decoding that libjpeg or this reader gave up on. "Damaged" is kept for data
// that breaks the format; a valid file that uses what this program does not read says so.
Error decodingError(const Decompressor& d, const std::string& name) {
    const ErrorManager& error = d.error;
    switch (error.failure) {
        case Failure::Stopped: throw Stopped();
        case Failure::TooManyScans:
            return unsupported(name, "it has more than " + std::to_string(kMaxScans) + " progressive scans");
        case Failure::ReadError: return Error(error.message);
        case Failure::Libjpeg: break;
    }
    const int parameter = error.pub.msg_parm.i[0];
    switch (error.pub.msg_code) {
        case JERR_BAD_PRECISION:
            return unsupported(name, std::to_string(parameter) + "-bit samples (only 8-bit samples are read)");
        case JERR_SOF_UNSUPPORTED:
            if (parameter == 0xC3 || parameter == 0xCB) return unsupported(name, "lossless JPEG");
            if (parameter == 0xC5 || parameter == 0xC6 || parameter == 0xC7 || parameter == 0xCD || parameter == 0xCE ||
                parameter == 0xCF)
                return unsupported(name, "hierarchical JPEG");
            return unsupported(name, "its JPEG coding process");
        case JERR_ARITH_NOTIMPL: return unsupported(name, "arithmetic coding");
        case JERR_EMPTY_IMAGE: return unsupported(name, "its height is given only after the picture data (DNL marker)");
        case JERR_COMPONENT_COUNT: return unsupported(name, std::to_string(parameter) + " colour components");
        case JERR_CONVERSION_NOTIMPL:
        case JERR_BAD_J_COLORSPACE:
            return unsupported(name,
                               "its colour space (" + std::to_string(d.info.num_components) + " colour components)");
        case JERR_BAD_MCU_SIZE: return unsupported(name, "its colour sampling factors");
        case JERR_IMAGE_TOO_BIG:
        case JERR_WIDTH_OVERFLOW: return unsupported(name, "its width or height is too large for the decoder");
        case JERR_NOTIMPL:
        case JERR_NOT_COMPILED:
        case JERR_FRACT_SAMPLE_NOTIMPL:
        case JERR_CCIR601_NOTIMPL: return unsupported(name, "it uses a JPEG feature the decoder does not have");
        case JERR_OUT_OF_MEMORY: return Error(name + " cannot be opened: there is not enough memory to decode it.");
        case JERR_NO_SOI: return Error(name + " is not a JPEG file.");
        case JERR_NO_IMAGE: return damaged(name, "it holds no picture (the file may be cut short)");
        case JERR_INPUT_EMPTY:
        case JERR_INPUT_EOF: return damaged(name, "the file ends too early");
        default: return damaged(name, std::string("its JPEG data is invalid (") + error.message + ")");
    }
}

// Refuses sizes the file cannot back, before the picture and libjpeg's big buffers are allocated.
void checkSize(const jpeg_decompress_struct& info, bool multipleScans, std::uint64_t fileBytes, const std::string& name,
               std::uint64_t maxPixelBytes) {
    std::uint64_t blocks = 0, coefficientBytes = 0;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& comp = info.comp_info[c];
        const std::uint64_t wide = comp.width_in_blocks, high = comp.height_in_blocks;
        blocks += wide * high;
        // Padded to the component's sampling unit, as libjpeg allocates them.
        const std::uint64_t h = unsigned(comp.h_samp_factor), v = unsigned(comp.v_samp_factor);
        coefficientBytes += (wide + h - 1) / h * h * ((high + v - 1) / v * v) * sizeof(JBLOCK);
    }
    const std::string size = std::to_string(info.image_width) + " x " + std::to_string(info.image_height);
    if (!info.arith_code && blocks > fileBytes * 8 * kTruncationAllowance)
        throw damaged(name, "the file is too short for a picture of " + size + " pixels");
    // A multi-scan file is held whole as coefficients before the first row comes out.
    std::uint64_t need = Picture::bytesFor(info.image_width, info.image_height, bitsPerPixel(pictureFormat(info)));
    if (multipleScans) need += coefficientBytes;
    if (need > maxPixelBytes)
        throw unsupported(name,
                          "its " + size + " pixels need more than " + memorySizeText(maxPixelBytes) + " of memory");
}

// The orientation the first EXIF block gives; 1 without one.
int orientationOf(const jpeg_decompress_struct& info) {
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next)
        if (marker->marker == JPEG_APP0 + 1) {
            const int orientation = exifOrientation(std::span<const std::uint8_t>(marker->data, marker->data_length));
            if (orientation != 1) return orientation;
        }
    return 1;
}

// Decodes from the source that attach gives libjpeg; fileBytes is the source's length.
template <typename Attach>
Picture decode(const std::string& name, const ReadOptions& options, std::uint64_t fileBytes, const Attach& attach) {
    Decompressor d(options);
    jpeg_decompress_struct& info = d.info;
    bool multipleScans = false;
    if (!guarded(d, [&] {
            jpeg_create_decompress(&info);
            info.progress = &d.progress.pub;  // creation clears it
            attach(d);
            // The EXIF block, for the picture's orientation.
            jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
            jpeg_read_header(&info, TRUE);
            multipleScans = jpeg_has_multiple_scans(&info);
        }))
        throw decodingError(d, name);
    checkSize(info, multipleScans, fileBytes, name, options.maxPixelBytes);
    // libjpeg checks its tables here, and reads all scans of a multi-scan file, before the picture
    // is allocated.
    info.out_color_space = outputSpace(info.jpeg_color_space);
    if (!guarded(d, [&] { jpeg_start_decompress(&info); })) throw decodingError(d, name);
    const PixelFormat format = pictureFormat(info);
    // Every row is written by the decoder, so the memory is not cleared first.
    Picture picture(kForOverwrite, int(info.output_width), int(info.output_height), format,
                    format == PixelFormat::Bit8 ? greyPalette() : std::vector<Colour>{});
    if (!guarded(d, [&] { readRows(info, picture); })) throw decodingError(d, name);
    if (d.error.damage[0]) options.noteDamage(d.error.damage);
    if (info.saw_JFIF_marker)
        picture.setResolution(resolutionFrom(info.X_density, info.Y_density,
                                             info.density_unit == 1   ? ResolutionUnit::Inch
                                             : info.density_unit == 2 ? ResolutionUnit::Centimetre
                                                                      : ResolutionUnit::None));
    applyOrientation(picture, orientationOf(info));
    return picture;
}

void checkSignature(std::span<const std::uint8_t> start, const std::string& name) {
    if (start.size() < 2 || start[0] != 0xFF || start[1] != 0xD8) throw Error(name + " is not a JPEG file.");
}

}  // namespace

Picture decodeJpeg(std::span<const std::uint8_t> bytes, const std::string& name, const ReadOptions& options) {
    checkSignature(bytes, name);
    return decode(name, options, bytes.size(), [&](Decompressor& d) {
        jpeg_mem_src(&d.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    });
}

Picture decodeJpegFile(const InputFile& file, const std::string& name, const ReadOptions& options) {
    std::uint8_t start[2] = {};
    checkSignature(std::span<const std::uint8_t>(start, file.readAt(0, start)), name);
    return decode(name, options, file.size(), [&](Decompressor& d) {
        FileFeeder& feeder = d.feeder;
        feeder.file = &file;
        feeder.buffer.resize(std::size_t(64) << 10);
        feeder.pub.init_source = startFeeding;
        feeder.pub.fill_input_buffer = fillFromFile;
        feeder.pub.skip_input_data = skipInFile;
        feeder.pub.resync_to_restart = jpeg_resync_to_restart;
        feeder.pub.term_source = endFeeding;
        d.info.src = &feeder.pub;
    });
}

// ---- writing ----

namespace {

constexpr std::size_t kPieceBytes = std::size_t(1) << 20;

// The reader's ErrorManager and onError serve the compressor too.
void ignoreMessage(j_common_ptr) {}

// Hands the compressed bytes to the sink a piece at a time. Nothing is thrown through libjpeg's
// frames: the sink's error is kept and thrown again afterwards.
struct SinkDestination {
    jpeg_destination_mgr pub;  // first member, as above
    const ByteSink* sink = nullptr;
    std::vector<JOCTET> buffer;
    std::exception_ptr error;
};

void startWriting(j_compress_ptr info) {
    auto* d = reinterpret_cast<SinkDestination*>(info->dest);
    d->pub.next_output_byte = d->buffer.data();
    d->pub.free_in_buffer = d->buffer.size();
}

bool pass(SinkDestination& d, std::size_t bytes) {
    try {
        (*d.sink)(std::span<const std::uint8_t>(d.buffer.data(), bytes));
        return true;
    } catch (...) {
        d.error = std::current_exception();
        return false;
    }
}

boolean emptyBuffer(j_compress_ptr info) {
    auto* d = reinterpret_cast<SinkDestination*>(info->dest);
    if (!pass(*d, d->buffer.size())) {
        failWith(reinterpret_cast<j_common_ptr>(info), Failure::Libjpeg, "write failed");
    }
    startWriting(info);
    return TRUE;
}

void finishWriting(j_compress_ptr info) {
    auto* d = reinterpret_cast<SinkDestination*>(info->dest);
    const std::size_t used = d->buffer.size() - d->pub.free_in_buffer;
    if (used > 0 && !pass(*d, used)) failWith(reinterpret_cast<j_common_ptr>(info), Failure::Libjpeg, "write failed");
}

struct Compressor {
    jpeg_compress_struct info{};
    ErrorManager error{};
    SinkDestination destination{};

    Compressor() {
        info.err = jpeg_std_error(&error.pub);
        error.pub.error_exit = onError;
        error.pub.output_message = ignoreMessage;
    }
    ~Compressor() { jpeg_destroy_compress(&info); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
};

// The input rows libjpeg takes: 24- and 32-bit rows as they are, others through a row of B, G, R
// (or grey) bytes.
const JSAMPLE* inputRow(const Picture& picture, int y, bool grey, std::vector<JSAMPLE>& scratch) {
    if (grey) {
        greyRow(picture, y, scratch.data());
        return scratch.data();
    }
    if (picture.format() == PixelFormat::Bit24 || picture.format() == PixelFormat::Bit32) return picture.row(y);
    const std::uint8_t* in = picture.row(y);
    withRowAccess(picture, [&](auto access) {
        JSAMPLE* out = scratch.data();
        for (int x = 0; x < picture.width(); ++x, out += 3) {
            const Colour c = access.read(in, x);
            out[0] = JSAMPLE(blueOf(c));
            out[1] = JSAMPLE(greenOf(c));
            out[2] = JSAMPLE(redOf(c));
        }
    });
    return scratch.data();
}

}  // namespace

void writeJpeg(const Picture& picture, const ByteSink& sink, int quality) {
    if (picture.empty()) throw Error(kNoPictureToSave);
    quality = std::clamp(quality, 1, 100);
    const bool grey = isGreyPicture(picture);
    Compressor c;
    jpeg_compress_struct& info = c.info;
    c.destination.sink = &sink;
    c.destination.buffer.resize(kPieceBytes);
    c.destination.pub.init_destination = startWriting;
    c.destination.pub.empty_output_buffer = emptyBuffer;
    c.destination.pub.term_destination = finishWriting;
    std::vector<JSAMPLE> scratch(std::size_t(picture.width()) * 3);
    const Resolution resolution = picture.resolution();
    const bool ok = guarded(c, [&] {
        jpeg_create_compress(&info);
        info.dest = &c.destination.pub;
        info.image_width = JDIMENSION(picture.width());
        info.image_height = JDIMENSION(picture.height());
        info.input_components = grey ? 1 : picture.format() == PixelFormat::Bit32 ? 4 : 3;
        info.in_color_space = grey                                     ? JCS_GRAYSCALE
                              : picture.format() == PixelFormat::Bit32 ? JCS_EXT_BGRX
                                                                       : JCS_EXT_BGR;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, quality, TRUE);
        if (!grey && quality >= kFullColourQuality)
            info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
        if (resolution.known()) {
            info.density_unit = 1;  // per inch
            info.X_density = UINT16(wholePixelsPerInch(resolution.x, 65535));
            info.Y_density = UINT16(wholePixelsPerInch(resolution.y, 65535));
        }
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(inputRow(picture, int(info.next_scanline), grey, scratch));
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
    });
    if (c.destination.error) std::rethrow_exception(c.destination.error);
    if (!ok) throw Error(std::string("The JPEG file could not be made: ") + c.error.message + ".");
}

WriteNote saveJpegFile(const Picture& picture, const std::string& path, int quality) {
    if (picture.empty()) throw Error(kNoPictureToSave);
    return writeFileAtomically(path, [&](const ByteSink& sink) { writeJpeg(picture, sink, quality); });
}

}  // namespace qav
