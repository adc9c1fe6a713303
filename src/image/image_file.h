#pragma once
// Reading a picture file by the reader its extension names.
#include <optional>
#include <string>

#include "image/path_rules.h"
#include "image/picture.h"
#include "image/read_options.h"

namespace qav {

struct OpenedPicture {
    Picture picture;
    std::string statusText;  // "JPEG 6", "JPEG 3" for JPEG files, the format ordinal alone for BMP files
};

// Nothing when the extension is not one of the six recognised forms. Throws qav::Error with a
// message for the user when the file cannot be read, qav::Stopped when the options' progress asks
// to stop. A device-dependent result becomes 24-bit.
std::optional<OpenedPicture> readPictureFile(const std::string& path, const ReadOptions& options = {});

}  // namespace qav
