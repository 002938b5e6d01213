// Text helpers that look at ASCII only, shared by the settings file and the simulated board.
// Neither may follow the user's locale, which a Qt process takes over at start: a name matches
// the same way, and a number reads the same, whatever the language of the desktop.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ascii {

constexpr char FoldCase(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    }
    return true;
}

// The blanks of the C locale.
constexpr bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The whole text as an unsigned number in `base`: digits only (no sign, prefix or blank), any
// number of leading zeros, a value that fits 64 bits.
inline std::optional<uint64_t> ParseDigits(std::string_view text, int base) {
    uint64_t value = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    if (error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

}  // namespace ascii
