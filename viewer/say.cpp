/*
 * Formats operator messages: ShownText escapes whatever ascii::Printable leaves that Utf8Length
 * does not accept as UTF-8, and Say writes it as one prefixed line on standard error.
 */
#include "viewer/say.h"

#include <cstdio>

#include "platform/asciitext.h"
#include "platform/utf8.h"

std::string ShownText(const std::string& text) {
    const std::string printable = ascii::Printable(text);
    std::string out;
    for (std::size_t i = 0; i < printable.size();) {
        const std::size_t n = Utf8Length(printable, i);
        // A zero length means no valid sequence starts here, so just that byte is escaped in
        // uppercase hex and the scan resumes at the next one.
        if (n > 0) {
            out.append(printable, i, n);
            i += n;
            continue;
        }
        static constexpr char kHex[] = "0123456789ABCDEF";
        const auto byte = static_cast<unsigned char>(printable[i++]);
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
    }
    return out;
}

void Say(const std::string& message) {
    std::fprintf(stderr, "scanview: %s\n", ShownText(message).c_str());
}

void SayWaiting(const std::string& file) {
    Say(file + ": a FIFO with no writer yet; waiting for one (Ctrl-C ends)");
}
