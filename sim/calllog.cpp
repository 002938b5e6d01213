/*
 * Appends one text line per board call to the file named by ZORIX_CALLS. The path is read from the
 * environment once and cached; the file is opened on the first line, in append mode, and then kept
 * open. A mutex lets one writer in at a time, and after the first failed open or write a message
 * goes to standard error and every later call returns at once.
 */
#include "sim/calllog.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace zorix {

namespace {

const char* CallLogPath() {
    // The lambda runs only once, so later changes to the environment are not seen; an unset and an
    // empty variable both give null.
    static const char* const path = [] {
        const char* p = std::getenv("ZORIX_CALLS");
        return p && *p ? p : nullptr;
    }();
    return path;
}

}  // namespace

bool CallLogWanted() {
    return CallLogPath() != nullptr;
}

void LogCall(const std::string& line) {
    static std::mutex lock;
    static std::FILE* file = nullptr;
    static bool failed = false;
    std::lock_guard<std::mutex> hold(lock);
    if (failed || !CallLogWanted()) return;
    if (!file) file = std::fopen(CallLogPath(), "ab");
    // Any failing step (open, line, line break or flush) takes the same path; errno is whatever
    // that step left. A file that failed a write stays open but is never used again.
    if (!file || std::fputs(line.c_str(), file) < 0 || std::fputc('\n', file) == EOF ||
        std::fflush(file) != 0) {
        std::fprintf(stderr, "zorix: cannot write the call log '%s' (ZORIX_CALLS): %s\n",
                     CallLogPath(), std::strerror(errno));
        failed = true;
    }
}

std::string DescriptorWords(const OptionDescriptor* d) {
    if (!d) return "null";
    char text[128];
    // Seven ints of at most 11 characters each, plus six separators, stay well within the 128-byte
    // buffer.
    std::snprintf(text, sizeof text, "%d %d %d %d/%d/%d %d", static_cast<int>(d->location),
                  static_cast<int>(d->access), static_cast<int>(d->valueType),
                  static_cast<int>(d->group), static_cast<int>(d->index),
                  static_cast<int>(d->subIndex), static_cast<int>(d->linkValue));
    return text;
}

}  // namespace zorix
