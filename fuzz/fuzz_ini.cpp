// Any bytes read as a settings file; a value written into it reads back as written (less what the
// reading rules drop), and no other key changes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_keys.h"

namespace {

// What a reader gets back for a value that was written: line breaks became blanks, then blanks
// around it and one pair of double quotes went, then it was cut to the longest value.
std::string expectedRead(std::string value) {
    for (char& c : value)
        if (c == '\r' || c == '\n') c = ' ';
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
    while (!value.empty() && blank(value.front())) value.erase(0, 1);
    while (!value.empty() && blank(value.back())) value.pop_back();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value;
}

std::vector<std::optional<std::string>> allValues(const qav::IniText& text) {
    std::vector<std::optional<std::string>> values;
    for (const qav::SettingKey& key : qav::settingKeys()) values.push_back(text.value(key.section, key.key));
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input is a file, then (after the last NUL) a key number and a value to write into it.
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::size_t split = bytes.rfind('\0');
    std::string_view file = split == std::string_view::npos ? bytes : bytes.substr(0, split);
    std::string_view tail = split == std::string_view::npos ? std::string_view() : bytes.substr(split + 1);
    const auto& keys = qav::settingKeys();
    const qav::SettingKey& key = keys[tail.empty() ? 0 : std::uint8_t(tail[0]) % keys.size()];
    std::string value(tail.empty() ? tail : tail.substr(1));
    if (value.size() > qav::kIniValueMax) value.resize(qav::kIniValueMax);

    const qav::IniText before{std::string(file)};
    for (const qav::SettingKey& k : keys) (void)qav::readSetting(before, k);  // reading any bytes is safe
    std::vector<std::optional<std::string>> old = allValues(before);

    qav::IniText after = before;
    after.setValue(key.section, key.key, value);
    std::vector<std::optional<std::string>> now = allValues(after);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (&keys[i] == &key) {
            if (now[i] != expectedRead(value)) std::abort();
        } else if (now[i] != old[i]) {
            std::abort();
        }
    }
    // Writing what was read changes nothing more.
    qav::IniText again = after;
    again.setValue(key.section, key.key, value);
    if (again.bytes() != after.bytes()) std::abort();
    return 0;
}
