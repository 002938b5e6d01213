// --step: one lane's step figures, as text or JSON.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "analysis/stepfigures.h"
#include "platform/jsontext.h"
#include "scan/datatxt.h"
#include "viewer/analysisjson.h"
#include "viewer/commands.h"
#include "viewer/lanestats.h"
#include "viewer/lanevalues.h"
#include "viewer/say.h"

namespace {

// The settling band, a fraction of the step.
constexpr double kBand = 0.02;

// Figures that are not finite print as "none" rather than as a number.
std::string Text(double v) {
    return std::isfinite(v) ? FigureText(v) : "none";
}

}  // namespace

int RunStep(const scanview::Arguments& a) {
    MathColumns columns;
    if (!columns.SetUp(a)) return 2;
    const int column = columns.Column(a.stepLane, a.stepName);
    if (column < 0) return 2;
    // `column` indexes columns.Names(), where any derived lanes follow the log's columns.
    const std::string lane = columns.Names()[static_cast<std::size_t>(column)];
    const LaneValues v = ReadLaneValues(a, columns, column, "a step");
    // Exit code 1 from reading still measures the lines read and is returned at the end.
    if (v.exitCode == 2) return 2;
    StepFigures f;
    if (const auto refused =
            MeasureStep(v.values.data(), static_cast<int64_t>(v.values.size()), kBand, f)) {
        if (refused->index >= 0)
            Say(a.file + ": line " + std::to_string(v.firstLine + refused->index) + ": " + lane +
                " is " + FigureText(v.values[static_cast<std::size_t>(refused->index)]) +
                "; step figures need finite values (choose a --range without it)");
        else
            Say(a.file + ": lines " + std::to_string(v.firstLine) + " to " +
                std::to_string(v.lastLine) + " of " + lane + ": " + refused->why);
        return 2;
    }
    // Records from the range's first, or seconds.
    const double scale = a.period.value_or(1);
    // Without --period the scale is 1 and times stay in records; with a period of 0.01 s a rise of
    // 20 records becomes 0.2 s. Overshoot is a percentage and is not scaled.
    const double rise = f.rise * scale, settling = f.settling * scale, peak = f.peak * scale;
    std::string out;
    if (a.json) {
        out = "{\"lane\": " + JsonString(lane) + ", \"from\": " + std::to_string(v.firstLine) +
              ", \"to\": " + std::to_string(v.lastLine) +
              ", \"period\": " + JsonNumberOrNull(a.period) +
              ", \"initial\": " + JsonNumberOrNull(f.initial) +
              ", \"final\": " + JsonNumberOrNull(f.final) +
              ", \"rise\": " + JsonNumberOrNull(rise) +
              ", \"overshoot\": " + JsonNumberOrNull(f.overshoot) +
              ", \"settling\": " + JsonNumberOrNull(settling) +
              ", \"peak\": " + JsonNumberOrNull(peak) + "}\n";
    } else {
        const std::string unit = a.period ? " s" : " records";
        // The "2 %" in this text is written out, so it must change together with kBand.
        out = "lane " + lane + ", lines " + std::to_string(v.firstLine) + " to " +
              std::to_string(v.lastLine) + ", times from line " + std::to_string(v.firstLine) +
              "\ninitial    " + Text(f.initial) + "\nfinal      " + Text(f.final) +
              "\nrise       " + Text(rise) + unit + " (10 % to 90 %)\novershoot  " +
              Text(f.overshoot) + " %\nsettling   " +
              (std::isfinite(settling) ? Text(settling) + unit + " (2 % band)"
                                       : "none: the last line lies outside the 2 % band") +
              "\npeak       " + Text(peak) + unit + "\n";
    }
    // Both calls are checked, so a closed pipe or a full disk is said and gives exit code 2.
    if (std::fputs(out.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        Say(std::string("standard output: ") + std::strerror(errno));
        return 2;
    }
    return v.exitCode;
}
