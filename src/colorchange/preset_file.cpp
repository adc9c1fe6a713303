/*
 * Turns a colour-change table into the bytes of a preset file and back, and reads and writes such
 * files. presetFileBytes and parsePresetBytes walk the same 32 text fields from presetTextFields
 * and then the 16 flags, so writing and reading share one line order. loadPresetFile reads at most
 * kMaxPresetBytes + 1 bytes. When more than the limit comes back, it refuses the file unless all
 * 48 line feeds fall before the limit. File errors from the lower layer are rethrown as the
 * preset's own error types.
 */
#include "colorchange/preset_file.h"

#include <optional>
#include <span>

#include "image/file_io.h"

namespace qav {

namespace {

// Only the first 48 lines are read; they must end within this many bytes to be a table.
constexpr std::size_t kMaxPresetBytes = std::size_t(4) << 20;

// Splits bytes into lines: LF or CR LF ends a line, and a last line may have no line end.
class LineReader {
public:
    explicit LineReader(std::string_view bytes) : bytes_(bytes) {}
    // Gives nothing once every byte is used, so a file that ends in a line feed has no empty last
    // line: "a\r\n" yields only "a".
    std::optional<std::string_view> next() {
        if (pos_ >= bytes_.size()) return std::nullopt;
        std::size_t lf = bytes_.find('\n', pos_);
        if (lf == std::string_view::npos) {
            // A last line without LF keeps any CR it ends with.
            std::string_view line = bytes_.substr(pos_);
            pos_ = bytes_.size();
            return line;
        }
        std::string_view line = bytes_.substr(pos_, lf - pos_);
        pos_ = lf + 1;
        // Only the one CR right before the LF is dropped; a CR elsewhere stays in the line.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

}  // namespace

std::string presetFileBytes(const ColorChangeTable& table) {
    std::string bytes;
    for (const std::string* text : presetTextFields(table)) {
        if (text->find('\n') != std::string::npos)
            throw Error("The colour-change table cannot be saved: one of its texts holds a line break.");
        bytes += *text;
        bytes += "\r\n";
    }
    for (const ColorChangeRowText& row : table.rows) bytes += row.enabled ? "1\r\n" : "0\r\n";
    return bytes;
}

ColorChangeTable parsePresetBytes(std::string_view bytes, ColorChangeTable current) {
    LineReader lines(bytes);
    for (std::string* text : presetTextFields(current)) {
        auto line = lines.next();
        if (!line) return current;
        text->assign(*line);
    }
    for (ColorChangeRowText& row : current.rows) {
        auto line = lines.next();
        if (!line) return current;
        // An empty line, or any line not starting with '1', unticks the row, so "0", "yes" and ""
        // all give false.
        row.enabled = !line->empty() && line->front() == '1';
    }
    return current;
}

void savePresetFile(const std::string& path, const ColorChangeTable& table) {
    std::string bytes = presetFileBytes(table);
    try {
        writeFileAtomically(path, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    } catch (const Error& e) {
        throw PresetSaveError(e.what());
    }
}

ColorChangeTable loadPresetFile(const std::string& path, const ColorChangeTable& current) {
    // Only the head of a large file is read: the table's lines must end within it.
    std::vector<std::uint8_t> head;
    try {
        head = readFileBytes(path, kMaxPresetBytes + 1, Oversize::ReadHead);
    } catch (const Error& e) {
        throw PresetLoadError(e.what());
    }
    std::string_view bytes(reinterpret_cast<const char*>(head.data()), head.size());
    // Only a file longer than the limit is checked; one within it is parsed whatever its line
    // lengths.
    if (bytes.size() > kMaxPresetBytes) {
        std::size_t lineEnds = 0, at = 0;
        while (lineEnds < std::size_t(kPresetLines) && (at = bytes.find('\n', at)) < kMaxPresetBytes) ++lineEnds, ++at;
        if (lineEnds < std::size_t(kPresetLines))
            throw PresetLoadError("Cannot load " + path + ": its lines are too long for a colour-change table.");
    }
    return parsePresetBytes(bytes, current);
}

}  // namespace qav
