/*
 * Helpers for reading a file under a size cap, splitting text into lines and words, parsing
 * integers, and writing or reading fixed-width little-endian values byte by byte. The string
 * helpers return views into the caller's text, so that text must outlive them.
 */
#include "sim/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/asciitext.h"

namespace zorix {

bool ReadFileBytes(const char* path, std::size_t limit, std::string& out, std::string& error) {
    out.clear();
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    char chunk[4096];
    // The loop stops once `out` holds limit + 1 bytes. For example, with limit 10 the first `want`
    // is min(4096, 11) = 11; a 20-byte file gives got 11, size 11 > 10, and the caller sees it as
    // too large.
    while (out.size() <= limit) {
        std::size_t want = std::min(sizeof chunk, limit + 1 - out.size());
        std::size_t got = std::fread(chunk, 1, want, file);
        out.append(chunk, got);
        // A short read means end of file or an error; ferror below tells which.
        if (got < want) break;
    }
    bool failed = std::ferror(file) != 0;
    // errno is saved before fclose, which may change it.
    int readErrno = errno;
    std::fclose(file);
    if (failed) {
        error = std::strerror(readErrno);
        return false;
    }
    return true;
}

bool NextLine(std::string_view& text, std::string_view& line) {
    if (text.empty()) return false;
    std::size_t end = text.find('\n');
    line = text.substr(0, end);
    // A last line without LF is still returned, and a text ending in LF yields no extra empty
    // line. Blank lines inside the text come back as empty lines: "\n\n" gives two.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    return true;
}

std::string_view Trim(std::string_view text) {
    const char* space = " \t\r\n\f\v";
    std::size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    std::size_t last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

std::string_view StripComment(std::string_view line) {
    std::size_t hash = line.find('#');
    return hash == std::string_view::npos ? line : line.substr(0, hash);
}

std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && ascii::IsSpace(line[i])) ++i;
        std::size_t start = i;
        while (i < line.size() && !ascii::IsSpace(line[i])) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return ascii::EqualsNoCase(a, b);
}

bool ParseInteger(std::string_view text, int64_t& out) {
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // The sign comes before the prefix, so "-0x10" is -16. The size test means "0x" alone is not
    // taken as a hexadecimal prefix.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // Magnitude up to 2^63 so that the most negative value parses too.
    const uint64_t limit = uint64_t{1} << 63;
    const std::optional<uint64_t> magnitude = ascii::ParseDigits(text, base);
    // "-9223372036854775808" passes with magnitude 2^63, while "9223372036854775808" fails.
    if (!magnitude || *magnitude > limit || (!negative && *magnitude == limit)) return false;
    // Negating in unsigned arithmetic avoids the signed overflow that -(2^63) would cause.
    out = negative ? static_cast<int64_t>(0 - *magnitude) : static_cast<int64_t>(*magnitude);
    return true;
}

void PutLE32(unsigned char* at, uint32_t value) {
    // Byte i holds bits 8i to 8i+7, so 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

void PutLE64(unsigned char* at, uint64_t value) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint32_t GetLE32(const unsigned char* at) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= uint32_t{at[i]} << (8 * i);
    return value;
}

uint64_t GetLE64(const unsigned char* at) {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= uint64_t{at[i]} << (8 * i);
    return value;
}

}  // namespace zorix
