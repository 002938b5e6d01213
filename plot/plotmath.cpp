/*
 * Builds the plot's derived lanes from the settings' [Math] lines, with extra definitions
 * replacing those of the same name. Each input lane gets the names a definition can read it by:
 * its c-number if it is a log column, plus its settings name and its own name where each is a
 * valid identifier, does not look like a c-number, and is offered by no other lane. The
 * definitions are then tried one at a time against those kept so far, and the kept set is finally
 * compiled into the result. Every line or definition left out is named in problems.
 */
#include "plot/plotmath.h"

#include <algorithm>

#include "analysis/derivedlanes.h"
#include "plot/minmaxpyramid.h"

std::vector<std::string> PlotMath::Names() const {
    std::vector<std::string> names;
    // In the order of the compiled derived lanes.
    for (int k = 0; k < lanes->Lanes(); ++k) names.push_back(lanes->Lane(k).name);
    return names;
}

std::vector<std::string> PlotMath::Units() const {
    std::vector<std::string> units;
    for (int k = 0; k < lanes->Lanes(); ++k) units.push_back(lanes->Lane(k).unit);
    return units;
}

PlotMath CompilePlotMath(const PlotSettings& settings, const std::vector<std::string>& laneNames,
                         int logColumns, const std::vector<std::string>& extra) {
    PlotMath out;
    out.lanes = std::make_unique<DerivedLanes>();
    std::vector<MathSectionLine> lines;
    for (const auto& [number, text] : settings.mathLines) lines.push_back({number, text});
    std::vector<std::string> sectionProblems;
    std::vector<DerivedLaneDefinition> definitions = ParseMathSection(lines, sectionProblems);
    for (const std::string& p : sectionProblems) out.problems.push_back("[Math] " + p);
    for (const std::string& text : extra) {
        std::string why;
        std::optional<DerivedLaneDefinition> d = ParseDerivedLane(text, why);
        if (!d) {
            out.problems.push_back("derived lane \"" + text + "\": " + why);
            continue;
        }
        // A replacement keeps the section's place for that name; a new name is added at the end.
        const auto same = std::find_if(definitions.begin(), definitions.end(),
                                       [&](const auto& e) { return e.name == d->name; });
        if (same != definitions.end())
            *same = std::move(*d);
        else
            definitions.push_back(std::move(*d));
    }

    // Each lane's candidates: its settings name and its own; a candidate two lanes share, or
    // one that looks like another lane's c-number, names neither.
    const auto lanes = static_cast<int>(laneNames.size());
    std::vector<std::vector<std::string>> candidates(static_cast<std::size_t>(lanes));
    for (int i = 0; i < lanes; ++i) {
        const auto s = static_cast<std::size_t>(i);
        auto& c = candidates[s];
        for (const std::string& name :
             {s < settings.lanes.size() ? settings.lanes[s].name : laneNames[s], laneNames[s]}) {
            // A c-number is "c" followed only by digits, such as "c12"; neither "c" alone nor
            // "cx1" counts.
            const bool cName = name.size() >= 2 && name[0] == 'c' &&
                               name.find_first_not_of("0123456789", 1) == std::string::npos;
            // A settings name equal to the lane's own name is kept once.
            if (IsLaneIdentifier(name) && name.size() <= 100 && !cName &&
                std::find(c.begin(), c.end(), name) == c.end())
                c.push_back(name);
        }
    }
    std::vector<std::vector<std::string>> inputs(static_cast<std::size_t>(lanes));
    for (int i = 0; i < lanes; ++i) {
        auto& names = inputs[static_cast<std::size_t>(i)];
        // Only log columns answer to c-numbers: with logColumns 2 and three lanes, the third lane
        // has none.
        if (i < logColumns) names.push_back("c" + std::to_string(i + 1));
        for (const std::string& name : candidates[static_cast<std::size_t>(i)]) {
            const auto holders = std::count_if(
                candidates.begin(), candidates.end(),
                [&](const auto& c) { return std::find(c.begin(), c.end(), name) != c.end(); });
            // A name offered by two lanes goes to neither: if lanes 1 and 2 both offer "temp", no
            // definition can read it.
            if (holders == 1) names.push_back(name);
        }
    }

    // One at a time: a definition that does not compile after those kept is left out and named
    // (a lane that reads it is then left out too, saying it does not know the name).
    std::vector<DerivedLaneDefinition> kept;
    // The lanes still free in the pyramid once the input lanes take theirs.
    const auto room = static_cast<std::size_t>(MinMaxPyramid::kMaxLanes - lanes);
    for (const DerivedLaneDefinition& d : definitions) {
        // Once the room is full, every later definition is named and left out without being tried.
        if (kept.size() == room) {
            out.problems.push_back("derived lane \"" + d.text + "\": the plot holds at most " +
                                   std::to_string(room) + " derived lanes; left out");
            continue;
        }
        kept.push_back(d);
        std::string why;
        DerivedLanes trial;
        // The trial compiles all kept definitions together with the new one, so it can read those
        // kept before it; a failed one is popped, so later definitions compile without it.
        if (!trial.Compile(inputs, kept, settings.period, why)) {
            out.problems.push_back("derived lane " + why + "; left out, the others go on");
            kept.pop_back();
        }
    }
    std::string why;
    // The error text is not read, because the kept set is the one the last successful trial
    // compiled.
    out.lanes->Compile(inputs, kept, settings.period, why);
    return out;
}
