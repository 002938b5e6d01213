// The log's column names, as the plot settings file names its lane sections.
#pragma once

#include <string>
#include <vector>

#include "scan/datatxt.h"

inline std::vector<std::string> LogColumnNames() {
    std::vector<std::string> names;
    for (const DataTxtColumn& c : kDataTxtColumnTable) names.emplace_back(c.name);
    return names;
}
