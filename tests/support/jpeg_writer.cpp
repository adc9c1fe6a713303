/*
 * Encodes pictures as JPEG bytes in memory through libjpeg's compressor. compressJpeg sets the
 * size and input layout, applies libjpeg's defaults and then lets configure override them. It then
 * asks row for one scanline at a time until next_scanline reaches the height, and copies out the
 * result. encodeJpeg supplies a rows callback that serves 24-bit pictures directly and converts
 * any other format to grey.
 */
#include "jpeg_writer.h"

#include <cstdlib>

namespace qavtest {

std::vector<std::uint8_t> compressJpeg(int width, int height, int components, J_COLOR_SPACE inputSpace,
                                       const std::function<void(jpeg_compress_struct&)>& configure,
                                       const std::function<const JSAMPLE*(int y)>& row) {
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = inputSpace;
    // jpeg_set_defaults depends on in_color_space, so it must follow the fields above, and
    // configure comes after it so that the defaults do not overwrite its changes.
    jpeg_set_defaults(&info);
    configure(info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // libjpeg's row pointer type is non-const, so the cast lets row hand out read-only
        // samples.
        JSAMPROW samples = const_cast<JSAMPROW>(row(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &samples, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The output buffer was allocated by libjpeg with malloc, so it is copied into the vector and
    // then released with free.
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

std::vector<std::uint8_t> encodeJpeg(const qav::Picture& picture, int quality) {
    const bool colour = picture.format() == qav::PixelFormat::Bit24;
    // One row buffer is reused for every grey row, so each call overwrites the last row; libjpeg
    // takes each row before asking for the next.
    std::vector<JSAMPLE> grey(std::size_t(picture.width()));
    return compressJpeg(
        picture.width(), picture.height(), colour ? 3 : 1,
        colour ? JCS_EXT_BGR : JCS_GRAYSCALE,  // a 24-bit row is B, G, R already
        [&](jpeg_compress_struct& info) { jpeg_set_quality(&info, quality, TRUE); },
        [&](int y) -> const JSAMPLE* {
            if (colour) return picture.row(y);
            for (int x = 0; x < picture.width(); ++x) grey[std::size_t(x)] = JSAMPLE(qav::greenOf(picture.read(x, y)));
            return grey.data();
        });
}

}  // namespace qavtest
