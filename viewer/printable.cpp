/*
 * Copies each byte from 0x20 up unchanged, other than DEL and including those of 0x80 and above,
 * and escapes the rest.
 */
#include "viewer/printable.h"

std::string Printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != 0x7F) {
            out += ch;
            continue;
        }
        switch (c) {
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            // Any other control byte, or DEL, becomes four characters in lowercase hex, e.g. ESC
            // 0x1B gives \x1b.
            default: {
                static const char kHex[] = "0123456789abcdef";
                out += "\\x";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            }
        }
    }
    return out;
}
