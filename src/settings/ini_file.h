#pragma once
// INI files as the program's settings use them: "[Section]" header lines and "Key=Value" lines,
// section and key names matched without regard to case, lines starting with ";" are comments.
// Texts are bytes in the file's code page (CP932); double-byte characters are never split. A UTF-8
// byte-order mark that an editor put at the start is no part of the first line.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "image/error.h"

namespace qav {

// The longest value a reader gets, in bytes.
constexpr std::size_t kIniValueMax = 2047;
// A settings file larger than this is not read (its defaults are used) and never rewritten.
constexpr std::size_t kIniFileMax = std::size_t(1) << 20;

// Decimal with an optional sign, or hexadecimal after "$", "0x" or "0X" (also after a sign), taken
// as a 32-bit pattern ("$FFFFFFFF" is -1). Anything else, or a decimal beyond 32 bits, is nothing.
std::optional<int> parseIniInteger(std::string_view text);

// The text of an INI file and the reading and writing rules on it.
class IniText {
public:
    IniText() = default;
    explicit IniText(std::string bytes) : bytes_(std::move(bytes)) {}
    const std::string& bytes() const { return bytes_; }

    // The value of the first such key in the first such section: blanks around it dropped, then one
    // pair of double quotes around the whole of it, then cut to kIniValueMax bytes. Nothing when
    // the section or key is missing (a line without "=" is no key).
    std::optional<std::string> value(std::string_view section, std::string_view key) const;

    std::string readString(std::string_view section, std::string_view key, std::string_view fallback) const;
    int readInteger(std::string_view section, std::string_view key, int fallback) const;
    bool readBool(std::string_view section, std::string_view key, bool fallback) const;  // nonzero is true

    // Replaces an existing key's value in place (the line keeps its name, spacing and line end),
    // adds a missing key after the last entry of its section, or a missing section at the end of the
    // text; every other byte stays as it was, and new lines end in CR LF. A line break inside the
    // value would start a new line of the file, so each CR or LF becomes a blank. Names must not
    // hold "=", "]" or line breaks.
    void setValue(std::string_view section, std::string_view key, std::string_view value);
    void writeString(std::string_view section, std::string_view key, std::string_view value) {
        setValue(section, key, value);
    }
    void writeInteger(std::string_view section, std::string_view key, int value);
    void writeBool(std::string_view section, std::string_view key, bool value);

private:
    std::string bytes_;
};

// A write the file system refused. The window shows its own text with path(); reason() says why.
class IniWriteError : public Error {
public:
    IniWriteError(const std::string& path, const std::string& reason)
        : Error(path + " に書き込めません\n" + reason), path_(path), reason_(reason) {}
    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }

private:
    std::string path_;
    std::string reason_;
};

// The file on disk. Reading never fails; a change is written at once and safely.
class IniFile {
public:
    explicit IniFile(std::string path) : path_(std::move(path)) {}
    const std::string& path() const { return path_; }

    // The file's text; a missing, unreadable, oversized or non-regular file reads as empty.
    IniText load() const;

    // Reads the file as it is now, lets change set any number of values in its text and writes the
    // file back once, through a temporary file in the same folder (created when missing), unless
    // nothing changed. A file that exists but cannot be read is never replaced. Temporary files
    // that an earlier, interrupted write left in the folder go. Throws IniWriteError.
    void update(const std::function<void(IniText&)>& change);

private:
    std::string path_;
};

}  // namespace qav
