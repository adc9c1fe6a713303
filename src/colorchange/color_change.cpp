#include "colorchange/color_change.h"

#include <algorithm>

namespace qav {

namespace {

bool isBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r'; }

int hexValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

std::array<std::uint8_t, 3> bgrBytes(Colour c) {
    return {std::uint8_t(blueOf(c)), std::uint8_t(greenOf(c)), std::uint8_t(redOf(c))};
}

}  // namespace

std::optional<std::uint32_t> parseColourText(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // As with scanf, the 0 of a "0x" not followed by a digit is itself the number 0.
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        hexValue(text[i + 2]) >= 0)
        i += 2;
    if (i >= text.size() || hexValue(text[i]) < 0) return std::nullopt;
    std::uint64_t value = 0;
    for (; i < text.size() && hexValue(text[i]) >= 0; ++i) {
        value = value << 4 | unsigned(hexValue(text[i]));
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    std::uint32_t v = std::uint32_t(value);
    return negative ? 0u - v : v;
}

std::string skippedRowReason(std::string_view text, bool isSource) {
    auto value = parseColourText(text);
    if (!value)
        return "This text holds no colour (it does not begin with a hexadecimal number), so Change skips the row.";
    if (isSource && *value > 0xFFFFFF)
        return "No pixel has this colour (it needs more than six hex digits), so Change skips the row.";
    return {};
}

ColorChangeRule::ColorChangeRule(const ColorChangeTable& table) {
    for (int k = 0; k < kOtherRow; ++k) {
        const ColorChangeRowText& row = table.rows[std::size_t(k)];
        if (!row.enabled) continue;
        if (!skippedRowReason(row.source, true).empty() || !skippedRowReason(row.target, false).empty()) continue;
        auto source = parseColourText(row.source), target = parseColourText(row.target);
        if (std::find(sources_.begin(), sources_.begin() + count_, *source) != sources_.begin() + count_) continue;
        sources_[std::size_t(count_)] = *source;
        targets_[std::size_t(count_)] = Colour(*target & 0xFFFFFF);
        targetBytes_[std::size_t(count_)] = bgrBytes(targets_[std::size_t(count_)]);
        // Appended to its slot's list, so a slot's sources stay in row order.
        std::uint8_t* link = &slotFirst_[slotOf(*source)];
        while (*link != 0) link = &next_[*link - 1u];
        *link = std::uint8_t(++count_);
    }
    const ColorChangeRowText& other = table.rows[kOtherRow];
    if (auto target = parseColourText(other.target); other.enabled && target) {
        hasOther_ = true;
        other_ = Colour(*target & 0xFFFFFF);
        otherBytes_ = bgrBytes(other_);
    }
}

void runColorChange(OperationHost& host, const OperationRegion& region, const ColorChangeTable& table) {
    ColorChangeRule rule(table);
    runLongOperation(host, region, kColorChangeCompleteText, rule);
}

}  // namespace qav
