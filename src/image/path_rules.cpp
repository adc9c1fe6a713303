/*
 * Splits '/'-separated paths into file-name, extension and folder parts, and maps an extension or
 * a file's first bytes to a picture kind. extensionOf and proposedSaveName both start from
 * fileNamePartOf, so a dot in a folder name never counts as an extension.
 */
#include "image/path_rules.h"

#include <algorithm>
#include <initializer_list>

namespace qav {

std::string fileNamePartOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string extensionOf(const std::string& path) {
    std::string name = fileNamePartOf(path);
    auto dot = name.rfind('.');
    // rfind takes the last dot, so "a.tar.gz" gives ".gz".
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string folderPartOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    // "/a.jpg" gives "/", while "a/b.jpg" gives "a" with the slash dropped.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string proposedSaveName(const std::string& currentFileName) {
    std::string name = fileNamePartOf(currentFileName);
    // The extension's length is cut off the end: "photo.jpg" loses ".jpg", leaving "photo" and
    // then "photo_". A name without a dot is kept whole.
    return name.substr(0, name.size() - extensionOf(name).size()) + "_";
}

PictureKind pictureKindOf(const std::string& path) {
    std::string ext = extensionOf(path);
    if (ext == ".JPG" || ext == ".jpg" || ext == ".JPEG" || ext == ".jpeg") return PictureKind::Jpeg;
    if (ext == ".BMP" || ext == ".bmp") return PictureKind::Bmp;
    if (ext == ".PNG" || ext == ".png") return PictureKind::Png;
    if (ext == ".TIF" || ext == ".tif" || ext == ".TIFF" || ext == ".tiff") return PictureKind::Tiff;
    return PictureKind::None;
}

PictureKind pictureKindOfContent(std::span<const std::uint8_t> start) {
    auto startsWith = [&](std::initializer_list<std::uint8_t> signature) {
        // Input shorter than the signature fails the size test before any byte is compared, so
        // nothing past its end is read.
        return start.size() >= signature.size() && std::equal(signature.begin(), signature.end(), start.begin());
    };
    if (startsWith({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return PictureKind::Png;
    if (startsWith({0xFF, 0xD8})) return PictureKind::Jpeg;
    if (startsWith({'B', 'M'})) return PictureKind::Bmp;
    // Classic TIFF (42) and BigTIFF (43), in either byte order.
    if (startsWith({'I', 'I', 42, 0}) || startsWith({'M', 'M', 0, 42}) || startsWith({'I', 'I', 43, 0}) ||
        startsWith({'M', 'M', 0, 43}))
        return PictureKind::Tiff;
    return PictureKind::None;
}

}  // namespace qav
