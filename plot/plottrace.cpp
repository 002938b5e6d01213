#include "plot/plottrace.h"

#include <string_view>
#include <vector>

#include "platform/tracefile.h"

bool PlotTracing() {
    return Tracing();
}

void PlotTrace(const std::string& line) {
    if (!Tracing()) return;
    // The plot's own fields are words and numbers; the trace writer escapes whatever they hold.
    std::vector<std::string_view> fields{"plot"};
    std::string_view rest = line;
    for (std::size_t tab; (tab = rest.find('\t')) != std::string_view::npos;
         rest.remove_prefix(tab + 1))
        fields.push_back(rest.substr(0, tab));
    fields.push_back(rest);
    TraceFields(fields);
}
