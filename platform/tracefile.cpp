/*
 * Appends tab-separated trace lines to the file named by SCANBENCH_TRACE. The file is opened once
 * in binary append mode and kept open; when the variable is unset or empty, or the open fails,
 * Tracing is false and TraceFields returns at once.
 */
#include "platform/tracefile.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::FILE* TraceFile() {
    // A function-local static: the lambda runs once, on the first call, and a failed open stays
    // null for good, so later calls never retry it.
    static std::FILE* const file = [] {
        const char* path = std::getenv("SCANBENCH_TRACE");
        return path && *path ? std::fopen(path, "ab") : nullptr;
    }();
    return file;
}

}  // namespace

bool Tracing() {
    return TraceFile() != nullptr;
}

void TraceFields(std::span<const std::string_view> fields) {
    std::FILE* file = TraceFile();
    if (!file) return;  // the usual case: no string is built
    std::string line;
    for (std::string_view field : fields) {
        if (!line.empty()) line += '\t';
        for (char c : field) {
            switch (c) {
                case '\\':
                    line += "\\\\";
                    break;
                case '\t':
                    line += "\\t";
                    break;
                case '\r':
                    line += "\\r";
                    break;
                case '\n':
                    line += "\\n";
                    break;
                default:
                    line += c;
            }
        }
    }
    line += '\n';
    std::fputs(line.c_str(), file);
    std::fflush(file);
}
