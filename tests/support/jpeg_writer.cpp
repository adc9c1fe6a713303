#include "jpeg_writer.h"

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace qavtest {

std::vector<std::uint8_t> encodeJpeg(const qav::Picture& picture, int quality) {
    const bool colour = picture.format() == qav::PixelFormat::Bit24;
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(picture.width());
    info.image_height = JDIMENSION(picture.height());
    info.input_components = colour ? 3 : 1;
    info.in_color_space = colour ? JCS_EXT_BGR : JCS_GRAYSCALE;  // a 24-bit row is B, G, R already
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> grey(std::size_t(picture.width()));
    while (info.next_scanline < info.image_height) {
        int y = int(info.next_scanline);
        JSAMPROW row = const_cast<JSAMPROW>(picture.row(y));
        if (!colour) {
            for (int x = 0; x < picture.width(); ++x) grey[std::size_t(x)] = JSAMPLE(qav::greenOf(picture.read(x, y)));
            row = grey.data();
        }
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

}  // namespace qavtest
