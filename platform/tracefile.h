// Test aid: with SCANBENCH_TRACE=<file>, the window and the plot append what they show to that
// file, one line of tab-separated fields each, flushed at once, with backslash, tab, CR and LF
// in a field escaped as \\ \t \r \n. The end-to-end tests read from it what X cannot show them.
// Nothing is built when the variable is not set.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

bool Tracing();
void TraceFields(std::span<const std::string_view> fields);
inline void TraceFields(std::initializer_list<std::string_view> fields) {
    TraceFields(std::span<const std::string_view>(fields.begin(), fields.size()));
}
