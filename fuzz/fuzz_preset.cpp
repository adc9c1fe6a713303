// Any bytes load as a table; a table saved and loaded again must come back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "colorchange/preset_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    qav::ColorChangeTable start;
    start.title = "start";
    const qav::ColorChangeTable table = qav::parsePresetBytes(bytes, start);
    qav::ColorChangeTable other;
    other.rows[15].source = table.rows[15].source;  // the file has no line for it
    if (qav::parsePresetBytes(qav::presetFileBytes(table), other) != table) std::abort();
    qav::ColorChangeRule rule(table);  // building the rule from any texts must be safe
    for (qav::Colour c : {0, 0xFFFFFF, 0x0000FF}) (void)rule(c);
    return 0;
}
