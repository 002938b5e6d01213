// Test aid: with SCANBENCH_TRACE=<file> the plot appends its mode and view changes to that file
// ("plot\t..." lines, flushed at once) beside the main window's own lines. Nothing is built
// when the variable is not set.
#pragma once

#include <string>

bool PlotTracing();
void PlotTrace(const std::string& line);
