/*
 * Picks a reader by the file's first bytes, or by its name, and wraps the result with a status
 * text, its page and the first damage reason. Saving is the reverse path: saveFormatFor maps an
 * extension to a format, and savePictureFile sends the picture to that format's writer. A
 * device-dependent picture is converted only after its status text is built.
 */
#include "image/codecs/image_file.h"

#include <algorithm>
#include <cctype>

#include "image/codecs/bmp.h"
#include "image/codecs/jpeg.h"
#include "image/codecs/png.h"
#include "image/codecs/tiff.h"
#include "image/error.h"
#include "image/file_io.h"

namespace qav {

std::optional<OpenedPicture> readPictureFile(const std::string& path, const ReadOptions& options) {
    InputFile file(path, kMaxPictureFileBytes);
    std::uint8_t start[kSignatureBytes] = {};
    // readAt may fill fewer than kSignatureBytes, so the span holds only the bytes actually read;
    // a very short file just matches no signature.
    PictureKind kind = pictureKindOfContent(std::span<const std::uint8_t>(start, file.readAt(0, start)));
    // The name is asked only when the content matches nothing, so a renamed file still goes to its
    // real reader.
    if (kind == PictureKind::None) kind = pictureKindOf(path);
    const std::string name = fileNamePartOf(path);
    OpenedPicture opened;
    opened.kind = kind;
    ReadOptions reading = options;
    // The lambda keeps only the first reason in opened, yet still passes every reason on to the
    // caller's own options.
    reading.damaged = [&opened, &options](const std::string& reason) {
        if (opened.damage.empty()) opened.damage = reason;
        options.noteDamage(reason);
    };
    // Only TIFF files have pages; any other format counts as one page, so asking for a page other
    // than 0 fails, reporting 1 page.
    if (kind != PictureKind::Tiff && kind != PictureKind::None && options.page != 0)
        throw noSuchPage(name, options.page, 1);
    opened.page = options.page;
    switch (kind) {
        case PictureKind::None: return std::nullopt;
        case PictureKind::Jpeg: opened.picture = decodeJpegFile(file, name, reading); break;
        case PictureKind::Bmp: opened.picture = readBmpFile(file, name, reading); break;
        case PictureKind::Png: opened.picture = readPngFile(file, name, reading); break;
        case PictureKind::Tiff: {
            TiffPage page = readTiffFile(file, name, reading);
            opened.picture = std::move(page.picture);
            opened.pageCount = page.pageCount;
            break;
        }
    }
    // The table is indexed by the kind's ordinal; BMP and None have empty words, so a BMP status
    // is the format ordinal alone.
    static const char* const kFormatWords[] = {"", "JPEG ", "", "PNG ", "TIFF "};
    // The status shows the format as read, before a device-dependent picture becomes 24-bit.
    opened.statusText = kFormatWords[int(kind)] + std::to_string(int(opened.picture.format()));
    // Pages count from 0 internally, so page 0 of 3 reads "page 1 of 3".
    if (opened.pageCount > 1)
        opened.statusText += ", page " + std::to_string(opened.page + 1) + " of " + std::to_string(opened.pageCount);
    if (opened.picture.format() == PixelFormat::Device)
        opened.picture = convertPicture(opened.picture, PixelFormat::Bit24);
    return opened;
}

std::string damagedButShownText(const std::string& path, const std::string& damage) {
    return fileNamePartOf(path) + " is damaged: the picture is shown as far as it could be read (" + damage + ").";
}

std::string damagedRefusedText(const std::string& path, const std::string& damage) {
    return fileNamePartOf(path) + " is damaged: " + damage + ".";
}

SaveFormat saveFormatFor(const std::string& path) {
    std::string extension = extensionOf(path);
    // The cast to unsigned char keeps tolower defined for bytes above 127; lowering makes ".PNG"
    // match.
    std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (extension == ".png") return SaveFormat::Png;
    if (extension == ".jpg" || extension == ".jpeg") return SaveFormat::Jpeg;
    if (extension == ".tif" || extension == ".tiff") return SaveFormat::Tiff;
    return SaveFormat::Bmp;
}

WriteNote savePictureFile(const Picture& picture, const std::string& path, SaveFormat format, int jpegQuality) {
    switch (format) {
        case SaveFormat::Png: return savePngFile(picture, path);
        case SaveFormat::Jpeg: return saveJpegFile(picture, path, jpegQuality);
        case SaveFormat::Tiff: return saveTiffFile(picture, path);
        // Breaking out here sends BMP, and any value not listed, to the BMP writer below.
        case SaveFormat::Bmp: break;
    }
    return saveBmpFile(picture, path);
}

}  // namespace qav
