#include "viewer/mathcolumns.h"

#include <algorithm>

#include "analysis/derivedlanes.h"
#include "platform/asciitext.h"
#include "plot/plotmath.h"
#include "plot/plotsettings.h"
#include "scan/datatxt.h"
#include "viewer/columnnames.h"
#include "viewer/say.h"

bool MathColumns::SetUp(const scanview::Arguments& a) {
    file_ = a.file;
    const std::string path = PlotSettingsPath();
    std::vector<std::string> problems;
    PlotSettings settings = ReadPlotSettings(path, LogColumnNames(), &problems);
    if (a.period) settings.period = *a.period;
    // The commands that read the settings themselves say their problems; here only the
    // section's own. A section's definition that does not compile is named and left out, as the
    // plot leaves it out: a file written for the live plot must not stop every command here.
    const PlotMath section = CompilePlotMath(settings, LogColumnNames(), kDataTxtColumns);
    for (const std::string& p : section.problems) Say(path + ": " + p);
    const std::vector<std::string> kept = section.Names();
    std::vector<MathSectionLine> lines;
    for (const auto& [number, text] : settings.mathLines) lines.push_back({number, text});
    std::vector<std::string> again;  // said above
    std::vector<DerivedLaneDefinition> definitions;
    for (DerivedLaneDefinition& d : ParseMathSection(lines, again))
        if (std::find(kept.begin(), kept.end(), d.name) != kept.end())
            definitions.push_back(std::move(d));
    // What the command line asks is compiled as given: a fault there stops the command.
    for (const std::string& text : a.math) {
        std::string why;
        DerivedLaneDefinition d = *ParseDerivedLane(text, why);  // checked with the arguments
        const auto same = std::find_if(definitions.begin(), definitions.end(),
                                       [&](const auto& e) { return e.name == d.name; });
        if (same != definitions.end())
            *same = std::move(d);
        else
            definitions.push_back(std::move(d));
    }
    // Each column answers to c1..c7, and to its plot name where that is a name no other takes
    // (of at most the 100 characters an expression's name may have).
    std::vector<std::vector<std::string>> inputs(kDataTxtColumns);
    std::vector<std::string> aliases;
    for (int c = 0; c < kDataTxtColumns; ++c) {
        inputs[static_cast<std::size_t>(c)].push_back("c" + std::to_string(c + 1));
        const std::size_t i = static_cast<std::size_t>(c);
        aliases.push_back(i < settings.lanes.size() ? settings.lanes[i].name : "");
    }
    for (int c = 0; c < kDataTxtColumns; ++c) {
        const std::string& alias = aliases[static_cast<std::size_t>(c)];
        if (IsLaneIdentifier(alias) && alias.size() <= 100 &&
            std::count(aliases.begin(), aliases.end(), alias) == 1 &&
            !(alias.size() == 2 && alias[0] == 'c' && alias[1] >= '1' && alias[1] <= '7'))
            inputs[static_cast<std::size_t>(c)].push_back(alias);
    }
    std::string why;
    if (!lanes_.Compile(inputs, definitions, settings.period, why)) {
        Say("derived lane " + why);
        return false;
    }
    return true;
}

std::vector<std::string> MathColumns::Names() const {
    std::vector<std::string> names;
    for (const DataTxtColumn& c : kDataTxtColumnTable) names.emplace_back(c.name);
    for (int k = 0; k < lanes_.Lanes(); ++k) names.push_back(lanes_.Lane(k).name);
    return names;
}

std::string MathColumns::Unit(int column) const {
    return column >= kDataTxtColumns ? lanes_.Lane(column - kDataTxtColumns).unit : "";
}

int MathColumns::Column(int lane, const std::string& name) const {
    if (lane != scanview::kLaneByName) return lane;
    const int k = lanes_.LaneByName(name);
    if (k < 0)
        Say("\"" + name + "\" is no lane: neither a column of " + file_ +
            " nor a derived lane (--math " + name + "=EXPR)");
    return k < 0 ? -1 : kDataTxtColumns + k;
}

const double* MathColumns::Rows(const LineBlock& b, int64_t first, int64_t n) {
    const double* rows = b.rows.data() + first * kDataTxtColumns;
    if (lanes_.Lanes() == 0) return rows;
    const int stride = Columns();
    wide_.resize(static_cast<std::size_t>(n * stride));
    for (int64_t r = 0; r < n; ++r)
        std::copy_n(rows + r * kDataTxtColumns, kDataTxtColumns, wide_.data() + r * stride);
    lanes_.Evaluate(wide_.data(), stride, n, wide_.data(), stride, kDataTxtColumns);
    return wide_.data();
}

std::function<bool(const LineBlock&, int64_t, int64_t)> MathColumns::Lead() {
    if (lanes_.Lanes() == 0) return {};
    return [this](const LineBlock& b, int64_t first, int64_t n) {
        Rows(b, first, n);
        return true;
    };
}
