#include "cli/summary.h"

#include <charconv>
#include <cmath>
#include <cstdio>

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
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
                if (c < 0x20) {
                    char esc[8];
                    std::snprintf(esc, sizeof esc, "\\u%04x", c);
                    out += esc;
                } else {
                    out += static_cast<char>(c);  // UTF-8 passes as it is
                }
        }
    }
    return out + "\"";
}

std::string JsonNumber(double value) {
    if (std::isnan(value)) return "\"nan\"";
    if (std::isinf(value)) return value > 0 ? "\"inf\"" : "\"-inf\"";
    // Shortest text that reads back as the same double; to_chars ignores the locale.
    char text[64];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    if (ec != std::errc()) return "\"nan\"";
    return std::string(text, end);
}

namespace {

std::string Field(const char* name, const std::string& json) {
    return std::string(",\"") + name + "\":" + json;
}

std::string Integer(int64_t v) {
    return std::to_string(v);
}

}  // namespace

std::string JsonSummary(const RunSummary& s) {
    std::string out = "{\"command\":" + JsonString(s.command);
    out += Field("exitCode", Integer(s.exitCode));
    out += Field("connected", s.connected ? "true" : "false");
    if (s.command == "clear-users") {
        out +=
            Field("result", s.clearUsersResult.empty() ? "null" : JsonString(s.clearUsersResult));
        return out + "}";
    }
    out += Field("recordsScanned", Integer(s.recordsScanned));
    out += Field("recordsLogged", Integer(s.recordsLogged));
    out += Field("recordsLost", Integer(s.recordsLost));
    out += Field("lossReason", s.lossReason.empty() ? "null" : JsonString(s.lossReason));
    out += Field("bytesDropped", Integer(s.bytesDropped));
    out += Field("A1", JsonNumber(s.a1));
    out += Field("A2", JsonNumber(s.a2));
    out += Field("A3", JsonNumber(s.a3));
    out += Field("status", s.status.empty() ? "null" : JsonString(s.status));
    if (s.bytesRead) {
        out += Field("bytesRead", Integer(*s.bytesRead));
        out += Field("readTimeMs", JsonNumber(s.readTimeMs));
        out += Field("megabytesPerSecond", JsonNumber(s.megabytesPerSecond));
        out += Field("waitCancelled", s.waitCancelled ? "true" : "false");
    }
    return out + "}";
}
