// Test aid: the plot's mode and view changes as "plot\t..." lines of the program's trace file
// (platform/tracefile.h). Nothing is built when tracing is off.
#pragma once

#include <string>

bool PlotTracing();
// `line` holds the fields after "plot", separated by tabs.
void PlotTrace(const std::string& line);
