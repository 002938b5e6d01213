#include "plot/plottrace.h"

#include <cstdio>
#include <cstdlib>

namespace {

std::FILE* TraceFile() {
    static std::FILE* const file = [] {
        const char* path = std::getenv("SCANBENCH_TRACE");
        return path && *path ? std::fopen(path, "ab") : nullptr;
    }();
    return file;
}

}  // namespace

bool PlotTracing() {
    return TraceFile() != nullptr;
}

void PlotTrace(const std::string& line) {
    std::FILE* file = TraceFile();
    if (!file) return;
    std::fputs(("plot\t" + line + "\n").c_str(), file);
    std::fflush(file);
}
