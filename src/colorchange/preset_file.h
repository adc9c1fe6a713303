#pragma once
// The colour-change preset file (.QPS): one colour-change table as 48 text lines, each ending in
// CR LF. Lines 1-30 are the source and target texts of rows 1-15, line 31 the title, line 32 the
// target of row 16, lines 33-48 the enabled flags of rows 1-16 ("1" or "0"). Texts are bytes in the
// file's code page and are stored exactly as typed.
#include <array>
#include <string>
#include <string_view>

#include "colorchange/color_change.h"
#include "image/error.h"

namespace qav {

constexpr int kPresetLines = 48;

// The window shows its own message for each of these, so they are told apart by type.
class PresetSaveError : public Error {
public:
    using Error::Error;
};

class PresetLoadError : public Error {
public:
    using Error::Error;
};

// The 32 text fields in the order of the file's lines 1-32. Table is ColorChangeTable or const ColorChangeTable.
constexpr int kPresetTextLines = 32;
template <typename Table>
auto presetTextFields(Table& table) {
    std::array<decltype(&table.title), kPresetTextLines> fields{};
    for (int k = 0; k < kOtherRow; ++k) {
        fields[std::size_t(2 * k)] = &table.rows[std::size_t(k)].source;
        fields[std::size_t(2 * k + 1)] = &table.rows[std::size_t(k)].target;
    }
    fields[30] = &table.title;
    fields[31] = &table.rows[kOtherRow].target;
    return fields;
}

// The file's bytes for a table. Throws qav::Error when a text holds a line feed, which a line of
// the file cannot hold.
std::string presetFileBytes(const ColorChangeTable& table);

// The table after reading a preset file's bytes over `current`: each field takes the next line
// whole, without its LF or CR LF; a last line may lack its line end. A flag line checks its row
// when it starts with "1". The fields after the end of a short file keep their values in `current`.
// Any bytes are accepted.
ColorChangeTable parsePresetBytes(std::string_view bytes, ColorChangeTable current = {});

// Writes the file safely (a failed save leaves an existing file as it was). A file that exists but
// cannot be opened for writing is refused, as is any failure to write. Throws PresetSaveError.
void savePresetFile(const std::string& path, const ColorChangeTable& table);

// Reads the file over `current`. Throws PresetLoadError when the file cannot be opened or read, or
// when its 48 lines are too long to be a table.
ColorChangeTable loadPresetFile(const std::string& path, const ColorChangeTable& current);

}  // namespace qav
