// Makes the files the batch tests and benchmarks run on:
//   make_pictures FOLDER COUNT WIDTH HEIGHT
// writes COUNT copies of a photo-like JPEG (photo_000.jpg ...) and table.QPS, a colour-change table
// whose fifteen sources are colours of the decoded photo, so that the table really changes pixels.
#include <cstdio>
#include <string>

#include "colorchange/preset_file.h"
#include "image/codecs/jpeg.h"
#include "image/file_io.h"
#include "jpeg_writer.h"
#include "photo.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_pictures FOLDER COUNT WIDTH HEIGHT\n");
        return 2;
    }
    try {
        const std::string folder = argv[1];
        const int count = std::stoi(argv[2]), width = std::stoi(argv[3]), height = std::stoi(argv[4]);
        const qav::Picture photo =
            width == 6000 && height == 4000 ? qavtest::photo24M() : qavtest::photoLike(width, height);
        const std::vector<std::uint8_t> jpeg = qavtest::encodeJpeg(photo, 90);
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/photo_%03d.jpg", i);
            qav::writeFileAtomically(folder + name, jpeg);
        }
        const qav::Picture decoded = qav::decodeJpeg(jpeg, "photo.jpg");
        qav::ColorChangeTable table;
        table.title = "batch";
        for (int row = 0; row < qav::kOtherRow; ++row) {
            // Colours along the diagonal, where the gradients differ most.
            const int x = (row * 2 + 1) * width / 32, y = (row * 2 + 1) * height / 32;
            char text[16];
            std::snprintf(text, sizeof text, "%06X", unsigned(decoded.read(x, y)));
            table.rows[std::size_t(row)] = {text, row % 2 ? "0000FF" : "FF0000", true};
        }
        table.rows[qav::kOtherRow] = {"", "FFFFFF", false};
        qav::savePresetFile(folder + "/table.QPS", table);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_pictures: %s\n", e.what());
        return 1;
    }
    return 0;
}
