#include "image/path_rules.h"

namespace qav {

std::string fileNamePartOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string extensionOf(const std::string& path) {
    std::string name = fileNamePartOf(path);
    auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string folderPartOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string proposedSaveName(const std::string& currentFileName) {
    std::string name = fileNamePartOf(currentFileName);
    return name.substr(0, name.size() - extensionOf(name).size()) + "_";
}

PictureKind pictureKindOf(const std::string& path) {
    std::string ext = extensionOf(path);
    if (ext == ".JPG" || ext == ".jpg" || ext == ".JPEG" || ext == ".jpeg") return PictureKind::Jpeg;
    if (ext == ".BMP" || ext == ".bmp") return PictureKind::Bmp;
    return PictureKind::None;
}

}  // namespace qav
