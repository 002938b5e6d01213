// --export: the lines into a CSV or HDF5 file, which appears only when complete.
#include <memory>
#include <string>
#include <vector>

#include "plot/plotsettings.h"
#include "scan/datatxt.h"
#include "viewer/columnnames.h"
#include "viewer/commands.h"
#include "viewer/mathcolumns.h"
#include "viewer/mathexport.h"
#include "viewer/recordexport.h"
#include "viewer/say.h"
#include "viewer/streamrange.h"

int RunExport(const scanview::Arguments& a) {
    MathColumns columns;
    if (!columns.SetUp(a)) return 2;
    std::string error;
    // The units the plot settings give, where the exported (raw) values are what the plot shows:
    // a lane with a scale or an offset shows values the file does not hold.
    std::vector<std::string> units(static_cast<std::size_t>(columns.Columns()));
    std::vector<std::string> problems;
    const PlotSettings settings = ReadPlotSettings(PlotSettingsPath(), LogColumnNames(), &problems);
    for (const std::string& p : problems) Say(PlotSettingsPath() + ": " + p);
    for (std::size_t c = kDataTxtColumns; c < units.size(); ++c)
        units[c] = columns.Unit(static_cast<int>(c));
    for (std::size_t c = 0; c < kDataTxtColumns && c < settings.lanes.size(); ++c) {
        const LaneStyle& lane = settings.lanes[c];
        if (lane.scale == 1 && lane.offset == 0) units[c] = lane.unit;
    }
    std::unique_ptr<RecordExport> out =
        OpenRecordExport(*a.exportTo, columns.Names(), units, error);
    if (!out) {
        Say(error);
        return 2;
    }
    out = WithDerivedLanes(std::move(out), columns);
    int64_t from = 0, to = 0;
    int rc = StreamRange(
        a, [&](const LineBlock& b, int64_t first, int64_t n) { return out->Write(b, first, n); },
        from, to, out->Prepare(), columns.Lead());
    if (!out->Error().empty()) Say(out->Error());
    if (rc == 2) return rc;  // the unfinished export is dropped with `out`
    if (!out->Finish()) {
        Say(out->Error());
        return 2;
    }
    return rc;
}
