#include "image/jpeg.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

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

struct ErrorManager {
    jpeg_error_mgr pub;  // first member: libjpeg's pointer to it is a pointer to the whole
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void failWith(j_common_ptr info, const char* message) {
    auto* error = reinterpret_cast<ErrorManager*>(info->err);
    std::snprintf(error->message, sizeof error->message, "%s", message);
    std::longjmp(error->jump, 1);
}

// Replaces libjpeg's handler, which would print the message and end the process.
[[noreturn]] void onError(j_common_ptr info) {
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    failWith(info, message);
}

// Warnings (a truncated file, stray bytes) still give a picture; they are not shown.
void ignoreMessage(j_common_ptr) {}

void limitScans(j_common_ptr info) {
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans)
        failWith(info, "too many progressive scans");
}

// The libjpeg state of one decoding.
struct Decompressor {
    jpeg_decompress_struct info{};
    ErrorManager error{};
    jpeg_progress_mgr progress{};

    Decompressor() {
        info.err = jpeg_std_error(&error.pub);
        error.pub.error_exit = onError;
        error.pub.output_message = ignoreMessage;
        progress.progress_monitor = limitScans;
    }
    // Safe also when creation failed half-way: it frees what the memory manager holds, if anything.
    ~Decompressor() { jpeg_destroy_decompress(&info); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
};

// Runs libjpeg calls with the way back for errors in place; false when libjpeg gave up, with its
// message in d.error. A step must hold nothing with a destructor: the longjmp would skip it.
template <typename Step>
bool guarded(Decompressor& d, const Step& step) {
    if (setjmp(d.error.jump)) return false;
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

// Four-ink rows to B, G, R. Adobe's files store the inks inverted (255 is no ink).
void cmykToBgr(const JSAMPLE* in, std::uint8_t* out, int width, bool inverted) {
    for (int x = 0; x < width; ++x, in += 4, out += 3) {
        int c = in[0], m = in[1], y = in[2], k = in[3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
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
        if (got == 0) break;  // cannot happen with a memory source; never loop on it
        for (int i = 0; i < got; ++i) {
            std::uint8_t* row = picture.row(first + i);
            if (cmyk)
                cmykToBgr(inks[i], row, picture.width(), info.saw_Adobe_marker);
            else if (grey)
                for (int x = 0; x < picture.width(); ++x) row[x] = kGreyIndex[row[x]];
        }
    }
    // Trailing data after the last row is not read: the picture is complete.
}

Error damaged(const std::string& name, const std::string& reason) {
    return Error(name + " is damaged: " + reason + ".");
}

// Refuses sizes the file cannot back, before the picture and libjpeg's big buffers are allocated.
void checkSize(const jpeg_decompress_struct& info, bool multipleScans, std::size_t fileBytes,
               const std::string& name) {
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
    if (!info.arith_code && blocks > std::uint64_t(fileBytes) * 8 * kTruncationAllowance)
        throw damaged(name, "the file is too short for a picture of " + size + " pixels");
    // A multi-scan file is held whole as coefficients before the first row comes out.
    std::uint64_t need = Picture::bytesFor(info.image_width, info.image_height, bitsPerPixel(pictureFormat(info)));
    if (multipleScans) need += coefficientBytes;
    if (need > kMaxPixelBytes)
        throw Error("The picture is too large: " + size + " pixels need more than 1 GiB of memory.");
}

}  // namespace

Picture decodeJpeg(std::span<const std::uint8_t> bytes, const std::string& name) {
    if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) throw Error(name + " is not a JPEG file.");
    Decompressor d;
    jpeg_decompress_struct& info = d.info;
    bool multipleScans = false;
    if (!guarded(d, [&] {
            jpeg_create_decompress(&info);
            info.progress = &d.progress;  // creation clears it
            jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
            jpeg_read_header(&info, TRUE);
            multipleScans = jpeg_has_multiple_scans(&info);
        }))
        throw damaged(name, d.error.message);
    checkSize(info, multipleScans, bytes.size(), name);
    // libjpeg checks its tables here, and reads all scans of a multi-scan file, before the picture
    // is allocated.
    info.out_color_space = outputSpace(info.jpeg_color_space);
    if (!guarded(d, [&] { jpeg_start_decompress(&info); })) throw damaged(name, d.error.message);
    const PixelFormat format = pictureFormat(info);
    Picture picture(int(info.output_width), int(info.output_height), format,
                    format == PixelFormat::Bit8 ? greyPalette() : std::vector<Colour>{});
    if (!guarded(d, [&] { readRows(info, picture); })) throw damaged(name, d.error.message);
    return picture;
}

}  // namespace qav
