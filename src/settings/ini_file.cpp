#include "settings/ini_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "image/file_io.h"

namespace qav {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// A CP932 lead byte: it and the byte after it are one character, whose second byte may look like
// an ASCII letter or "]".
bool isLeadByte(char c) {
    auto b = static_cast<unsigned char>(c);
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

std::size_t characterLength(std::string_view text, std::size_t at) {
    return isLeadByte(text[at]) && at + 1 < text.size() ? 2 : 1;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Names match without regard to the case of single-byte letters.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size();) {
        std::size_t n = characterLength(a, i);
        if (n == 2) {
            if (a.substr(i, 2) != b.substr(i, 2)) return false;
        } else if (asciiLower(a[i]) != asciiLower(b[i])) {
            return false;
        }
        i += n;
    }
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// One line of the text: its content [start, end) and the next line's start (after CR LF, LF or CR).
struct Line {
    std::size_t start = 0, end = 0, next = 0;
    enum Kind { Blank, Comment, Header, Entry, Other } kind = Blank;
    std::string_view name;        // section of a header, key of an entry
    std::size_t afterEquals = 0;  // entries: just after "="
    std::size_t valueStart = 0;   // entries: after "=" and the blanks that follow it
};

Line readLine(std::string_view text, std::size_t start) {
    Line line;
    line.start = start;
    // A plain loop: find_first_of looks each byte up in the set of line ends by a call of its own,
    // which made reading a whole file of keys many times slower.
    std::size_t stop = start;
    while (stop < text.size() && text[stop] != '\r' && text[stop] != '\n') ++stop;
    if (stop == text.size()) {
        line.end = line.next = text.size();
    } else {
        line.end = stop;
        line.next = stop + (text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n' ? 2 : 1);
    }
    std::string_view content = trimmed(text.substr(start, line.end - start));
    if (content.empty()) return line;
    std::size_t offset = std::size_t(content.data() - text.data());
    if (content.front() == ';') {
        line.kind = Line::Comment;
        return line;
    }
    if (content.front() == '[') {
        std::size_t close = std::string_view::npos;
        for (std::size_t i = 0; i < content.size(); i += characterLength(content, i))
            if (content[i] == ']') close = i;
        if (close != std::string_view::npos) {
            line.kind = Line::Header;
            line.name = trimmed(content.substr(1, close - 1));
            return line;
        }
    }
    std::size_t equals = content.find('=');  // "=" is never the second byte of a character
    if (equals == std::string_view::npos) {
        line.kind = Line::Other;
        return line;
    }
    line.kind = Line::Entry;
    line.name = trimmed(content.substr(0, equals));
    line.afterEquals = line.valueStart = offset + equals + 1;
    while (line.valueStart < line.end && isBlank(text[line.valueStart])) ++line.valueStart;
    return line;
}

// Where a key is, or where it would go.
struct Place {
    bool sectionFound = false;
    std::optional<Line> key;       // the first entry of that name in the first section of that name
    std::optional<Line> lastLine;  // the section's header or its last line that is not blank or a comment
};

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

Place find(std::string_view text, std::string_view section, std::string_view key) {
    Place place;
    bool inSection = false;
    for (std::size_t at = text.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0; at < text.size();) {
        Line line = readLine(text, at);
        at = line.next;
        if (line.kind == Line::Header) {
            if (inSection) break;  // only the first section of the name counts
            inSection = sameName(line.name, section);
            if (inSection) {
                place.sectionFound = true;
                place.lastLine = line;
            }
            continue;
        }
        if (!inSection) continue;
        if (line.kind == Line::Entry || line.kind == Line::Other) place.lastLine = line;
        if (line.kind == Line::Entry && sameName(line.name, key)) {
            place.key = line;
            break;
        }
    }
    return place;
}

// Whether a line added at the end needs a line end before it.
bool endsAtLineStart(std::string_view text) {
    return text.empty() || text == kUtf8Bom || text.back() == '\n' || text.back() == '\r';
}

std::string errorText() { return std::strerror(errno); }

}  // namespace

std::optional<int> parseIniInteger(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    unsigned base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        i += 1;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == text.size()) return std::nullopt;
    const std::uint64_t limit = base == 16 ? 0xFFFFFFFFu : negative ? 2147483648u : 2147483647u;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        char c = asciiLower(text[i]);
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = unsigned(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = unsigned(c - 'a' + 10);
        else
            return std::nullopt;
        value = value * base + digit;
        if (value > limit) return std::nullopt;
    }
    auto bits = static_cast<std::uint32_t>(value);
    if (negative) bits = 0u - bits;
    return static_cast<int>(bits);
}

std::optional<std::string> IniText::value(std::string_view section, std::string_view key) const {
    Place place = find(bytes_, section, key);
    if (!place.key) return std::nullopt;
    std::string_view value =
        trimmed(std::string_view(bytes_).substr(place.key->valueStart, place.key->end - place.key->valueStart));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    std::size_t cut = 0;
    while (cut < value.size()) {
        std::size_t n = characterLength(value, cut);
        if (cut + n > kIniValueMax) break;
        cut += n;
    }
    return std::string(value.substr(0, cut));
}

std::string IniText::readString(std::string_view section, std::string_view key, std::string_view fallback) const {
    auto found = value(section, key);
    return found ? *found : std::string(fallback);
}

int IniText::readInteger(std::string_view section, std::string_view key, int fallback) const {
    auto found = value(section, key);
    if (!found) return fallback;
    return parseIniInteger(*found).value_or(fallback);
}

bool IniText::readBool(std::string_view section, std::string_view key, bool fallback) const {
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniText::setValue(std::string_view section, std::string_view key, std::string_view value) {
    std::string oneLine(value);
    for (char& c : oneLine)
        if (c == '\r' || c == '\n') c = ' ';
    Place place = find(bytes_, section, key);
    if (place.key) {
        // The blanks after "=" stay unless the new value brings its own, so writing a value twice
        // changes nothing the second time.
        std::size_t from =
            !oneLine.empty() && isBlank(oneLine.front()) ? place.key->afterEquals : place.key->valueStart;
        bytes_.replace(from, place.key->end - from, oneLine);
        return;
    }
    std::string entry = std::string(key) + "=" + oneLine + "\r\n";
    if (place.sectionFound) {
        std::size_t at = place.lastLine->next;
        if (place.lastLine->end == at) entry.insert(0, "\r\n");  // the file's last line had no line end
        bytes_.insert(at, entry);
        return;
    }
    if (!endsAtLineStart(bytes_)) bytes_ += "\r\n";
    bytes_.append("[").append(section).append("]\r\n").append(entry);
}

void IniText::writeInteger(std::string_view section, std::string_view key, int value) {
    setValue(section, key, std::to_string(value));
}

void IniText::writeBool(std::string_view section, std::string_view key, bool value) {
    setValue(section, key, value ? "1" : "0");
}

IniText IniFile::load() const {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || std::uint64_t(st.st_size) > kIniFileMax) return {};
    try {
        std::vector<std::uint8_t> bytes = readFileBytes(path_);
        if (bytes.size() > kIniFileMax) return {};  // it grew while we looked
        return IniText(std::string(bytes.begin(), bytes.end()));
    } catch (const Error&) {
        return {};
    }
}

void IniFile::update(const std::function<void(IniText&)>& change) {
    // What is there now: only a missing file may be started afresh.
    std::string before;
    bool exists = true;
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) {
        if (errno != ENOENT) throw IniWriteError(path_, errorText());
        exists = false;
    } else if (!S_ISREG(st.st_mode)) {
        throw IniWriteError(path_, "It is not a regular file.");
    } else if (std::uint64_t(st.st_size) > kIniFileMax) {
        throw IniWriteError(path_, "It is too large to be a settings file.");
    } else {
        try {
            std::vector<std::uint8_t> bytes = readFileBytes(path_);
            before.assign(bytes.begin(), bytes.end());
        } catch (const Error& e) {
            throw IniWriteError(path_, e.what());
        }
    }
    IniText text(before);
    change(text);
    std::filesystem::path folder = std::filesystem::path(path_).parent_path();
    removeStaleTemporaryFiles(folder.empty() ? "." : folder.string());
    if (exists && text.bytes() == before) return;
    std::error_code ec;
    if (!folder.empty() && !std::filesystem::exists(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        if (ec) throw IniWriteError(path_, ec.message());
    }
    const std::string& bytes = text.bytes();
    try {
        writeFileAtomically(path_, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    } catch (const Error& e) {
        throw IniWriteError(path_, e.what());
    }
}

}  // namespace qav
