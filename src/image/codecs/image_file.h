#pragma once
// Reading a picture file by the reader its first bytes ask for, and writing one as BMP, PNG, JPEG or TIFF.
#include <optional>
#include <string>

#include "image/codecs/jpeg.h"
#include "image/codecs/read_options.h"
#include "image/file_io.h"
#include "image/path_rules.h"
#include "image/picture.h"

namespace qav {

struct OpenedPicture {
    Picture picture;
    // "JPEG 6", "JPEG 3" for JPEG files, the format ordinal alone for BMP files, "PNG 6" for PNG files,
    // "TIFF 1" for TIFF files, with ", page 1 of 3" when the file has several pages.
    std::string statusText;
    PictureKind kind = PictureKind::None;  // the reader that read it
    // Why the file is damaged although a picture came out of it (the decoding library's words, as
    // the reader's options heard them); empty for a sound file. Rows after the damage may be wrong.
    std::string damage;
    int page = 0;       // the page read, from 0
    int pageCount = 1;  // pages in the file
};

// What the window says of such a picture: "X is damaged: the picture is shown as far as it could be
// read (reason)." with X the file-name part of path.
std::string damagedButShownText(const std::string& path, const std::string& damage);
// What refuses it where a damaged picture must not be used (the batch program): "X is damaged: reason."
std::string damagedRefusedText(const std::string& path, const std::string& damage);

// The file's first bytes choose the reader, whatever its name. A file that starts like no picture
// file goes to the reader its name asks for (which says what is wrong with it); when its name asks
// for none either, nothing is read and the result is empty. Throws qav::Error with a message for the
// user when the file cannot be read or has no such page as the options ask for, qav::Stopped when
// the options' progress asks to stop. A device-dependent result becomes 24-bit. A picture stored
// turned or mirrored comes upright.
std::optional<OpenedPicture> readPictureFile(const std::string& path, const ReadOptions& options = {});

enum class SaveFormat { Bmp, Png, Jpeg, Tiff };

// By the name's extension in any case: PNG for ".png", JPEG for ".jpg" and ".jpeg", TIFF for ".tif"
// and ".tiff"; BMP for every other name.
SaveFormat saveFormatFor(const std::string& path);

// Writes the picture safely (see writeFileAtomically) in the given format, with its resolution and
// no orientation; jpegQuality (1 to 100) is used for JPEG files only. An empty picture is refused.
// Throws qav::Error; gives writeFileAtomically's note.
WriteNote savePictureFile(const Picture& picture, const std::string& path, SaveFormat format,
                          int jpegQuality = kDefaultJpegQuality);

}  // namespace qav
