// The plot's derived lanes: the plot settings' [Math] section (and scanview's --math) compiled
// over the plot's lanes, each definition on its own, so that one bad definition is named (with
// its column) and the others still become lanes. No Qt.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "analysis/derivedeval.h"
#include "plot/plotsettings.h"

struct PlotMath {
    std::unique_ptr<DerivedLanes> lanes;  // the definitions that compiled; never null
    std::vector<std::string> problems;    // the section's lines and definitions left out

    int Lanes() const { return lanes->Lanes(); }
    std::vector<std::string> Names() const;
    std::vector<std::string> Units() const;
};

// `laneNames`: the series' input lanes' own names; the first `logColumns` of them are the log's
// columns and answer to c1, c2, ... as in scanview's commands; every input lane also answers to
// its settings name where that is a name no other lane takes. `extra`: definitions written
// elsewhere (--math), replacing a section's definition of the same name. The series holds at
// most MinMaxPyramid::kMaxLanes lanes: definitions beyond that are named and left out.
PlotMath CompilePlotMath(const PlotSettings& settings, const std::vector<std::string>& laneNames,
                         int logColumns, const std::vector<std::string>& extra = {});
