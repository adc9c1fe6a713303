#pragma once
// Reading a picture file by the reader its extension names.
#include <optional>
#include <string>

#include "image/path_rules.h"
#include "image/picture.h"

namespace qav {

struct OpenedPicture {
    Picture picture;
    std::string statusText;  // "JPEG 6", "JPEG 3" for JPEG files, the format ordinal alone for BMP files
};

// Nothing when the extension is not one of the six recognised forms. Throws qav::Error with a
// message for the user when the file cannot be read. A device-dependent result becomes 24-bit.
std::optional<OpenedPicture> readPictureFile(const std::string& path);

}  // namespace qav
