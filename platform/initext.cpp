#include "platform/initext.h"

#include <array>
#include <cstring>
#include <stdexcept>

#include "platform/asciitext.h"

namespace {

// Longer stored texts are cut; the settings are paths, and 2,047 characters is far beyond any
// of them.
constexpr std::size_t kMaxValueChars = 2047;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    return s;
}

std::string_view Trim(std::string_view s) {
    s = TrimLeft(s);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

struct Line {
    std::size_t begin;  // first byte of the text (after a UTF-8 byte order mark on line 1)
    std::size_t end;    // end of the text, before the line end
    std::size_t next;   // after the line end; equals `end` on a last line without one
};

// The line that starts at `pos`. A line ends at LF; a CR right before it belongs to the line end.
Line LineAt(std::string_view text, std::size_t pos) {
    const std::size_t lf = text.find('\n', pos);
    Line line{pos, lf == std::string_view::npos ? text.size() : lf, 0};
    line.next = lf == std::string_view::npos ? text.size() : lf + 1;
    if (line.end > line.begin && text[line.end - 1] == '\r') --line.end;
    return line;
}

enum class Kind { Other, Section, Entry };

struct Parsed {
    Kind kind = Kind::Other;
    std::string_view name;
    std::size_t valuePos = 0;  // text offset right after the "=" of an entry
};

Parsed ParseLine(std::string_view text, const Line& line) {
    const std::string_view whole = text.substr(line.begin, line.end - line.begin);
    const std::string_view t = TrimLeft(whole);
    Parsed p;
    if (t.empty() || t.front() == ';' || t.front() == '#') return p;
    if (t.front() == '[') {
        const std::size_t close = t.find(']');
        if (close != std::string_view::npos) {
            p.kind = Kind::Section;
            p.name = Trim(t.substr(1, close - 1));
        }
        return p;
    }
    const std::size_t eq = t.find('=');
    if (eq == std::string_view::npos) return p;
    p.kind = Kind::Entry;
    p.name = Trim(t.substr(0, eq));
    p.valuePos = line.begin + (whole.size() - t.size()) + eq + 1;
    return p;
}

// Where a key stands. Entries before the first section belong to none; of duplicate sections
// and keys the first one counts.
struct Location {
    bool section = false;
    bool entry = false;
    Line entryLine{};  // the key's line
    Line lastLine{};   // the section's last entry, or its header when it has none
    std::size_t valuePos = 0;
};

Location Find(std::string_view text, std::string_view section, std::string_view key) {
    Location loc;
    std::size_t pos = text.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
    while (pos < text.size()) {
        const Line line = LineAt(text, pos);
        pos = line.next;
        const Parsed p = ParseLine(text, line);
        if (p.kind == Kind::Section) {
            if (loc.section) break;
            if (ascii::EqualsNoCase(p.name, section)) {
                loc.section = true;
                loc.lastLine = line;
            }
        } else if (p.kind == Kind::Entry && loc.section) {
            loc.lastLine = line;
            if (!loc.entry && ascii::EqualsNoCase(p.name, key)) {
                loc.entry = true;
                loc.entryLine = line;
                loc.valuePos = p.valuePos;
            }
        }
    }
    return loc;
}

// Bytes of a UTF-8 sequence by its lead byte; 1 for a byte that begins none.
constexpr std::array<unsigned char, 256> kSequenceBytes = [] {
    std::array<unsigned char, 256> bytes{};
    for (int lead = 0; lead < 256; ++lead) {
        bytes[static_cast<std::size_t>(lead)] = lead >= 0xF0 && lead <= 0xF4   ? 4
                                                : lead >= 0xE0 && lead <= 0xEF ? 3
                                                : lead >= 0xC2 && lead <= 0xDF ? 2
                                                                               : 1;
    }
    return bytes;
}();

// Bytes of the first `chars` characters of UTF-8 text. A byte that does not begin a complete
// sequence counts as a character of its own, so text in another encoding is cut as bytes.
std::size_t Utf8Prefix(std::string_view s, std::size_t chars) {
    std::size_t at = 0;
    std::size_t n = 0;
    while (n < chars && at < s.size()) {
        const auto lead = static_cast<unsigned char>(s[at]);
        // Runs of ASCII, the usual text, go eight characters at a time.
        if (lead < 0x80 && chars - n >= 8 && s.size() - at >= 8) {
            uint64_t word = 0;
            std::memcpy(&word, s.data() + at, sizeof word);
            if ((word & 0x8080808080808080u) == 0) {
                at += 8;
                n += 8;
                continue;
            }
        }
        const std::size_t length = kSequenceBytes[lead];
        std::size_t i = 1;
        while (i < length && at + i < s.size() &&
               (static_cast<unsigned char>(s[at + i]) & 0xC0) == 0x80) {
            ++i;
        }
        at += i == length ? length : 1;
        ++n;
    }
    return at;
}

// A name that the text could not give back as written would corrupt its structure.
void CheckName(std::string_view name, std::string_view forbidden, std::string_view forbiddenFirst,
               const char* what) {
    if (name.empty() || name != Trim(name) || name.find_first_of(forbidden) != name.npos ||
        forbiddenFirst.find(name.front()) != forbiddenFirst.npos) {
        throw std::invalid_argument(std::string("unusable settings ") + what + " name \"" +
                                    std::string(name) + "\"");
    }
}

// The style of the text's first line end; a new text gets LF, the line end of the platform the
// program runs on (CRLF files keep CRLF).
std::string_view LineEndOf(std::string_view text) {
    const std::size_t lf = text.find('\n');
    return (lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r') ? "\r\n" : "\n";
}

// Hexadecimal is a 32-bit pattern; leading zeros do not count as digits.
std::optional<int32_t> ParseHex(std::string_view s) {
    const std::optional<uint64_t> value = ascii::ParseDigits(s, 16);
    if (!value || *value > UINT32_MAX) return std::nullopt;
    return static_cast<int32_t>(static_cast<uint32_t>(*value));
}

std::optional<int32_t> ParseDecimal(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    const std::optional<uint64_t> magnitude = ascii::ParseDigits(s, 10);
    const uint64_t limit = negative ? uint64_t{INT32_MAX} + 1 : uint64_t{INT32_MAX};
    if (!magnitude || *magnitude > limit) return std::nullopt;
    return static_cast<int32_t>(negative ? -static_cast<int64_t>(*magnitude)
                                         : static_cast<int64_t>(*magnitude));
}

}  // namespace

std::optional<std::string> IniText::Value(std::string_view section, std::string_view key) const {
    const Location loc = Find(text_, section, key);
    if (!loc.entry) return std::nullopt;
    const Line& line = loc.entryLine;
    const std::string_view value =
        Trim(std::string_view(text_).substr(loc.valuePos, line.end - loc.valuePos));
    // No more bytes than the limit's characters: nothing to count.
    if (value.size() <= kMaxValueChars) return std::string(value);
    return std::string(value.substr(0, Utf8Prefix(value, kMaxValueChars)));
}

void IniText::CheckNames(std::string_view section, std::string_view key) {
    CheckName(section, "]\r\n", "", "section");
    CheckName(key, "=\r\n", "[;#", "key");
}

void IniText::SetValue(std::string_view section, std::string_view key, std::string_view value) {
    CheckNames(section, key);
    // A value is one line: whatever follows a line break could never be read back as part of it,
    // and written as is it would plant lines of its own.
    value = value.substr(0, value.find_first_of("\r\n"));

    const std::string_view eol = LineEndOf(text_);
    const Location loc = Find(text_, section, key);
    std::string out;
    out.reserve(text_.size() + section.size() + key.size() + value.size() + 8);
    if (loc.entry) {
        // The key keeps its spelling and the blanks around "="; only the value is replaced.
        const Line& line = loc.entryLine;
        std::size_t from = loc.valuePos;
        while (from < line.end && IsBlank(text_[from])) ++from;
        out.append(text_, 0, from);
        out.append(value);
        out.append(text_, line.end);
        text_ = std::move(out);
        return;
    }
    std::size_t at = text_.size();
    if (loc.section) at = loc.lastLine.next;
    out.append(text_, 0, at);
    // A last line without its line end gets one; a CR already there only lacks the LF.
    if (at > 0 && text_[at - 1] == '\r') {
        out.append("\n");
    } else if (at > 0 && text_[at - 1] != '\n') {
        out.append(eol);
    }
    if (!loc.section) out.append("[").append(section).append("]").append(eol);
    out.append(key).append("=").append(value).append(eol);
    out.append(text_, at);
    text_ = std::move(out);
}

// The stored value has its surrounding blanks stripped already, which covers leading blanks.
std::optional<int32_t> ParseIniInteger(std::string_view text) {
    if (text.starts_with('$')) return ParseHex(text.substr(1));
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        return ParseHex(text.substr(2));
    }
    return ParseDecimal(text);
}
