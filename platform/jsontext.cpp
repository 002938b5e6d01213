/*
 * Turns a byte string into a quoted JSON string literal in one pass. Valid UTF-8 sequences, as
 * measured by Utf8Length, are copied whole, and other high bytes become the escape for U+FFFD.
 * ASCII bytes are copied or escaped one at a time.
 */
#include "platform/jsontext.h"

#include <cstdio>

#include "platform/utf8.h"

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // A file name need not be UTF-8; JSON must be: a byte that is not stands as U+FFFD.
            const std::size_t n = Utf8Length(text, i);
            out += n == 0 ? "\\ufffd" : text.substr(i, n);
            i += n == 0 ? 1 : n;
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char esc[8];
                    std::snprintf(esc, sizeof esc, "\\u%04x", c);
                    out += esc;
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    return out + "\"";
}
