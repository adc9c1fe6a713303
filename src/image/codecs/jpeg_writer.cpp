#include "image/codecs/jpeg_writer.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <exception>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "image/bmp.h"
#include "image/codecs/grey_picture.h"
#include "image/codecs/resolution.h"
#include "image/error.h"

namespace qav {
namespace {

constexpr std::size_t kPieceBytes = std::size_t(1) << 20;

struct ErrorManager {
    jpeg_error_mgr pub;  // first member: libjpeg's pointer to it is a pointer to the whole
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = "";
};

// Replaces libjpeg's handler, which would print the message and end the process.
[[noreturn]] void onError(j_common_ptr info) {
    auto* error = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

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
        std::snprintf(reinterpret_cast<ErrorManager*>(info->err)->message, JMSG_LENGTH_MAX, "write failed");
        std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
    }
    startWriting(info);
    return TRUE;
}

void finishWriting(j_compress_ptr info) {
    auto* d = reinterpret_cast<SinkDestination*>(info->dest);
    const std::size_t used = d->buffer.size() - d->pub.free_in_buffer;
    if (used > 0 && !pass(*d, used)) std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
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

// Runs libjpeg calls with the way back for errors in place; false when libjpeg gave up. A step must
// hold nothing with a destructor: the longjmp would skip it.
template <typename Step>
bool guarded(Compressor& c, const Step& step) {
    if (setjmp(c.error.jump)) return false;
    step();
    return true;
}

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
