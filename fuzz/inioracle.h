// The round-trip oracle of the settings fuzzers, shared by the in-memory target (the editor
// alone) and the file target (the editor behind the file layer).
//
// Input: the initial text, a NUL byte, then the operations (without a NUL: the whole input is
// the text and the start-up's two writes run on it). Each operation byte: bits 0-1 the kind
// (read integer, read text, write integer, write text), bits 2-3 the section, bits 4-6 the key;
// an integer write takes the next 4 bytes (little-endian), a text write a length byte and that
// many bytes, where length 255 repeats the next byte 2,100 times to pass the 2,047-character
// read limit.
//
// Checked: a key written so far reads back as written (integers exactly; texts cut at their first
// line break, without surrounding blanks, at most 2,047 characters) at every read of it, right
// after each write of it, and at the end; a refused name leaves the text as it was; each write
// changes one line in place or inserts lines, and every other line stays as it was, byte for byte.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace inioracle {

[[noreturn]] inline void Fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "settings fuzzer: %s %s\n", what, detail.c_str());
    std::abort();
}

inline const char* const kSections[4] = {"MCU", "mcu", "Other", "a b"};
// The last key is one the writer must reject: it would be read back without its blank.
inline const char* const kKeys[8] = {"BaseAdress", "BASEADRESS", "SystemFileName", "k",
                                     "K",          "x y",        "bootfilename",   " k"};

inline std::string Fold(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Length in bytes of the UTF-8 sequence that starts at s[0] (a lead byte and its continuation
// bytes), or 1 for a byte that starts none.
inline size_t SequenceLength(std::string_view s) {
    static constexpr struct {
        unsigned char low, high;
        size_t length;
    } kLeads[] = {{0xC2, 0xDF, 2}, {0xE0, 0xEF, 3}, {0xF0, 0xF4, 4}};
    const auto lead = static_cast<unsigned char>(s[0]);
    for (const auto& l : kLeads) {
        if (lead < l.low || lead > l.high || s.size() < l.length) continue;
        for (size_t i = 1; i < l.length; ++i)
            if ((static_cast<unsigned char>(s[i]) >> 6) != 2) return 1;
        return l.length;
    }
    return 1;
}

// What a text read gives back after writing `value`: one line, blanks stripped, at most 2,047
// characters.
inline std::string AsReadBack(std::string_view value) {
    value = value.substr(0, value.find_first_of("\r\n"));
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    // Plain ASCII, one character a byte, is cut without counting.
    const std::string_view head = value.substr(0, 2047);
    if (std::all_of(head.begin(), head.end(), [](char c) { return (c & 0x80) == 0; })) {
        return std::string(head);
    }
    size_t bytes = 0;
    for (int chars = 0; chars < 2047 && bytes < value.size(); ++chars) {
        bytes += SequenceLength(value.substr(bytes));
    }
    return std::string(value.substr(0, bytes));
}

inline std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t lf = text.find('\n');
        const size_t n = lf == std::string_view::npos ? text.size() : lf + 1;
        lines.push_back(text.substr(0, n));
        text.remove_prefix(n);
    }
    return lines;
}

inline std::string_view Terminator(std::string_view line) {
    if (!line.ends_with('\n')) return {};
    return line.ends_with("\r\n") ? line.substr(line.size() - 2) : line.substr(line.size() - 1);
}

// One write changes one line in place or inserts lines at one spot; all other lines survive.
inline void CheckOneEdit(const std::string& before, const std::string& after,
                         const std::string& section, const std::string& key) {
    if (before == after) return;
    const std::vector<std::string_view> b = Lines(before), a = Lines(after);
    size_t p = 0;
    while (p < b.size() && p < a.size() && b[p] == a[p]) ++p;
    size_t s = 0;
    while (s < b.size() - p && s < a.size() - p && b[b.size() - 1 - s] == a[a.size() - 1 - s]) ++s;
    const size_t bn = b.size() - p - s, an = a.size() - p - s;

    if (bn == 1 && an == 1) {
        const std::string_view old = b[p], now = a[p];
        const size_t eq = old.find('=');
        if (eq == std::string_view::npos || !now.starts_with(old.substr(0, eq + 1)) ||
            Terminator(now) != Terminator(old)) {
            Fail("a replaced line lost its key or line end",
                 std::string(old) + " -> " + std::string(now));
        }
        return;
    }
    const size_t lf = before.find('\n');
    const std::string_view eol = (lf != std::string::npos && lf > 0 && before[lf - 1] == '\r')
                                     ? std::string_view("\r\n")
                                     : std::string_view("\n");
    size_t first = p;
    const std::string_view completion = b.empty() || !b.back().ends_with('\r') ? eol : "\n";
    if (bn == 1 && p == b.size() - 1 && Terminator(b[p]).empty() && an >= 2 &&
        a[p] == std::string(b[p]) + std::string(completion)) {
        ++first;  // the old last line got the line end it lacked
    } else if (bn != 0) {
        Fail("lines other than the written one changed", before + "\n--->\n" + after);
    }
    const size_t inserted = p + an - first;
    if (inserted < 1 || inserted > 2) Fail("wrong number of inserted lines", after);
    for (size_t i = first; i < p + an; ++i) {
        const std::string_view line = a[i];
        const bool header = line == "[" + section + "]" + std::string(eol);
        const bool entry = line.starts_with(key + "=") && line.ends_with(eol) &&
                           line.find('\n') == line.size() - 1;
        if (!(header || entry)) Fail("inserted line is neither the section nor the key", after);
    }
}

struct Expected {
    std::string text;
    std::optional<int32_t> integer;  // set when written as an integer
};

// The initial text and the operations of an input.
inline std::pair<std::string_view, std::string_view> SplitInput(std::string_view input) {
    static const std::string kStartUp = std::string("\x02\x00\x03\x00\x00", 5) + "\x23\x01x";
    const size_t nul = input.find('\0');
    if (nul == std::string_view::npos) return {input, kStartUp};
    return {input.substr(0, nul), input.substr(nul + 1)};
}

// Names that read as the same key share a slot: the first of the list spelled that way.
inline size_t SameAs(const char* const* names, size_t i) {
    size_t first = 0;
    while (Fold(names[first]) != Fold(names[i])) ++first;
    return first;
}

// Runs the operations on `store`, which offers Text() and IniFile's reads and writes; a write
// throws std::invalid_argument for a refused name and fails the run for anything else.
template <class Store>
void Run(Store& store, std::string_view ops) {
    static const auto kSlotOf = [] {
        std::array<std::array<size_t, 8>, 4> slots{};
        for (size_t s = 0; s < 4; ++s)
            for (size_t k = 0; k < 8; ++k)
                slots[s][k] = SameAs(kSections, s) * 8 + SameAs(kKeys, k);
        return slots;
    }();
    std::array<std::optional<Expected>, 32> written;  // by slot
    // A key written before reads back as written. Each read operation checks its key, each write
    // the key it wrote, and the end of the run every key: a write that damaged another key is
    // caught by the next read of that key, wherever the input puts it.
    auto checkText = [&](size_t slot, const std::string& got) {
        if (written[slot] && got != written[slot]->text) {
            Fail("text read back differs", std::to_string(slot) + ": " + got);
        }
    };
    auto checkInteger = [&](size_t slot, int32_t got) {
        if (written[slot] && written[slot]->integer && got != *written[slot]->integer) {
            Fail("integer read back differs", std::to_string(slot));
        }
    };
    auto checkKey = [&](const std::string& section, const std::string& key, size_t slot) {
        checkText(slot, store.ReadString(section, key, "\x01missing"));
        if (written[slot]->integer) checkInteger(slot, store.ReadInteger(section, key, 0));
    };

    while (!ops.empty()) {
        const uint8_t op = static_cast<uint8_t>(ops.front());
        ops.remove_prefix(1);
        const std::string section = kSections[(op >> 2) & 3];
        const std::string key = kKeys[(op >> 4) & 7];
        const size_t slot = kSlotOf[(op >> 2) & 3][(op >> 4) & 7];
        const bool validKey = key.front() != ' ';
        if ((op & 3) == 0) {
            checkInteger(slot, store.ReadInteger(section, key, 0));
            continue;
        }
        if ((op & 3) == 1) {
            checkText(slot, store.ReadString(section, key, "\x01missing"));
            continue;
        }
        const std::string before = store.Text();
        // One write; false when the name was rightly refused, which must leave the text as it was.
        auto attempt = [&](const auto& write) {
            try {
                write();
            } catch (const std::invalid_argument&) {
                if (validKey) Fail("valid name rejected", key);
                if (store.Text() != before) Fail("rejected write changed the text");
                return false;
            }
            if (!validKey) Fail("invalid name accepted", key);
            return true;
        };
        switch (op & 3) {
            case 2: {
                uint32_t bits = 0;
                for (int i = 0; i < 4 && !ops.empty(); ++i) {
                    bits |= static_cast<uint32_t>(static_cast<uint8_t>(ops.front())) << (8 * i);
                    ops.remove_prefix(1);
                }
                const int32_t value = static_cast<int32_t>(bits);
                if (!attempt([&] { store.WriteInteger(section, key, value); })) continue;
                written[slot] = Expected{std::to_string(value), value};
                break;
            }
            default: {
                std::string value;
                if (!ops.empty()) {
                    const uint8_t length = static_cast<uint8_t>(ops.front());
                    ops.remove_prefix(1);
                    if (length == 255) {
                        value.assign(2100, ops.empty() ? 'v' : ops.front());
                        if (!ops.empty()) ops.remove_prefix(1);
                    } else {
                        const size_t n = std::min<size_t>(length, ops.size());
                        value.assign(ops.substr(0, n));
                        ops.remove_prefix(n);
                    }
                }
                if (!attempt([&] { store.WriteString(section, key, value); })) continue;
                written[slot] = Expected{AsReadBack(value), std::nullopt};
                break;
            }
        }
        CheckOneEdit(before, store.Text(), section, key);
        checkKey(section, key, slot);
    }
    for (size_t s = 0; s < 4; ++s) {
        for (size_t k = 0; k < 8; ++k) {
            if (kSlotOf[s][k] == s * 8 + k && written[s * 8 + k])
                checkKey(kSections[s], kKeys[k], s * 8 + k);
        }
    }
}

}  // namespace inioracle
