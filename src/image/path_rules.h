#pragma once
// How the program takes file paths apart: extension, file-name part, folder part, the name it proposes
// for saving, and which reader a name or a file's first bytes ask for.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace qav {

// From the last '.' of the file-name part to the end, dot included; empty when there is none.
std::string extensionOf(const std::string& path);
// The text after the last '/'.
std::string fileNamePartOf(const std::string& path);
// The text before the file-name part without its final '/', except that the root keeps it.
std::string folderPartOf(const std::string& path);
// The save proposal: the file-name part without its extension, followed by "_" ("photo.jpg" -> "photo_").
std::string proposedSaveName(const std::string& currentFileName);

enum class PictureKind { None, Jpeg, Bmp, Png, Tiff };
// The reader a name asks for. Only these exact spellings count: .JPG .jpg .JPEG .jpeg .BMP .bmp, and
// .PNG .png .TIF .tif .TIFF .tiff
PictureKind pictureKindOf(const std::string& path);
// The reader a file's first bytes ask for (at least kSignatureBytes of them, fewer when the file is
// shorter); None when they are no picture file's signature.
constexpr std::size_t kSignatureBytes = 8;
PictureKind pictureKindOfContent(std::span<const std::uint8_t> start);

}  // namespace qav
