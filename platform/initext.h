// The text of a settings file of the INI kind, read and edited in memory. An edit changes one
// value or adds the lines it needs and keeps every other byte as it was: the byte order mark,
// comments, blank lines, duplicates, the file's line-end style. Section and key names match
// without regard to letter case (ASCII only); of duplicate sections and keys the first counts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class IniText {
  public:
    explicit IniText(std::string text = {}) : text_(std::move(text)) {}

    const std::string& Text() const { return text_; }

    // The stored value without surrounding blanks, at most 2,047 characters counted in UTF-8 (a
    // cut never splits a character); none when the key is missing.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;

    // Replaces the value where it stands (the key keeps its spelling and the blanks before the
    // value), otherwise adds the key at the end of its section, and the section at the end of the
    // text when it is missing. The value ends at its first line break. Throws
    // std::invalid_argument for a name the text could not give back as written.
    void SetValue(std::string_view section, std::string_view key, std::string_view value);

    // What SetValue refuses, for a caller that must know before it touches anything.
    static void CheckNames(std::string_view section, std::string_view key);

  private:
    std::string text_;
};

// Decimal with optional sign, or hexadecimal after "$" or "0x"/"0X" (up to 8 significant digits,
// taken as a 32-bit pattern: "$FFFFFFFF" is -1). None for anything else or out of range.
std::optional<int32_t> ParseIniInteger(std::string_view text);
