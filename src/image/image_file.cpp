/*
 * Opens a picture file with the reader its extension selects, puts the format as read into the
 * status text, and then widens a device-dependent picture to 24-bit.
 */
#include "image/image_file.h"

#include "image/bmp.h"
#include "image/error.h"
#include "image/file_io.h"
#include "image/jpeg.h"

namespace qav {

std::optional<OpenedPicture> readPictureFile(const std::string& path, const ReadOptions& options) {
    PictureKind kind = pictureKindOf(path);
    // An unrecognised extension returns nothing before the file is opened, so no read error can
    // come from it.
    if (kind == PictureKind::None) return std::nullopt;
    InputFile file(path, kMaxPictureFileBytes);
    std::string name = fileNamePartOf(path);
    OpenedPicture opened{
        kind == PictureKind::Jpeg ? decodeJpegFile(file, name, options) : readBmpFile(file, name, options), {}};
    // The status shows the format as read, before a device-dependent picture becomes 24-bit.
    opened.statusText = (kind == PictureKind::Jpeg ? "JPEG " : "") + std::to_string(int(opened.picture.format()));
    if (opened.picture.format() == PixelFormat::Device)
        opened.picture = convertPicture(opened.picture, PixelFormat::Bit24);
    return opened;
}

}  // namespace qav
