#include "gui_fixture.h"

#include <QTest>
#include <cstdlib>
#include <jpeglib.h>

#include "image/bmp.h"
#include "image/file_io.h"
#include "platform/text_codec.h"

qav::Picture gradient(int width, int height, qav::PixelFormat format) {
    qav::Picture picture(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.write(x, y, qav::rgb(x * 255 / width, y * 255 / height, 128));
    return picture;
}

void writeBmpFile(const QString& path, const qav::Picture& picture) {
    qav::writeFileAtomically(toNativePath(path), qav::writeBmp(picture));
}

// A small JPEG made with libjpeg's compressor: colour or greyscale.
void writeJpegFile(const QString& path, int width, int height, bool grey) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = grey ? 1 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(std::size_t(width) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        for (int x = 0; x < width * cinfo.input_components; ++x) row[std::size_t(x)] = (unsigned char)(x * 7);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    qav::writeFileAtomically(toNativePath(path), {buffer, size});
    free(buffer);
}


void GuiFixture::setUp() {
    scope = std::make_unique<ScriptedPlatformScope>();
    scripted = &**scope;
    windows = createWindows();
    form = windows->Form1.get();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
}

void GuiFixture::tearDown() {
    windows.reset();
    scope.reset();
}
