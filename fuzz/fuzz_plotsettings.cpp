// The plot settings file: any text read, the fields the window changes changed, written back and
// read again gives what was written, the fields it does not write as they were read first, and
// every line that is not one of the written keys, in the same order, byte for byte (without its
// line end: a last line without one gains one when a key is added after it).
//
// Input: bytes 0-6 the changes (trigger on and its mode, edge and lane; the lanes' Hidden; the
// period, the window, the level, the hysteresis and the pre-trigger share, each from a table),
// the rest the file's text.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/asciitext.h"
#include "plot/plotsettings.h"
#include "plot/recordlanes.h"

namespace {

[[noreturn]] void Fault(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "plot settings: %s %s\n", what, ascii::Printable(detail).c_str());
    std::abort();
}

const double kValues[] = {0,      5e-5,    1e-3,      0.1,    1,      10,
                          1e9,    -1,      -0.5,      5e-324, 1e-300, 1.7976931348623157e308,
                          2.5e-5, 1.0 / 3, 12345.678, -1e-7};
const double kPre[] = {0, 0.5, 0.25, 1, 0.333, 0.1234, 0.0005, 0.999};
const char* const kWrittenKeys[] = {"Period", "Window", "Hidden",     "Mode", "Lane",
                                    "Edge",   "Level",  "Hysteresis", "Pre"};

// The plot's own lanes, as the window asks for them.
std::vector<std::string> LaneNames() {
    std::vector<std::string> names;
    for (const PlotLane& lane : kPlotLaneTable) names.emplace_back(lane.name);
    return names;
}

std::string Path() {
    static const std::string path = [] {
        // In memory where there is a tmpfs: the writer syncs each file it writes.
        const char* tmp = std::getenv("TMPDIR");
        const std::string dir = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm"
                                : tmp && *tmp                   ? tmp
                                                                : "/tmp";
        return dir + "/fuzz_plotsettings." + std::to_string(::getpid()) + ".ini";
    }();
    return path;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The lines without their line ends ("\n", or "\r\n"; a last line's CR as well).
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t p = 0; p < text.size();) {
        std::size_t nl = text.find('\n', p);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(p, nl - p);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        p = nl + 1;
    }
    return lines;
}

// A line that sets one of the keys a write may change, in whichever section.
bool WrittenKeyLine(const std::string& line) {
    std::size_t p = line.find_first_not_of(" \t");
    if (p == std::string::npos) return false;
    if (p == 0 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) p = line.find_first_not_of(" \t", 3);
    if (p == std::string::npos) return false;
    for (const char* key : kWrittenKeys) {
        const std::size_t n = std::strlen(key);
        if (line.size() < p + n || !ascii::EqualsNoCase(std::string_view(line).substr(p, n), key))
            continue;
        const std::size_t eq = line.find_first_not_of(" \t", p + n);
        if (eq != std::string::npos && line[eq] == '=') return true;
    }
    return false;
}

bool Header(const std::string& line) {
    const std::size_t p = line.find_first_not_of(" \t");
    return p != std::string::npos && line[p] == '[';
}

void Same(bool equal, const char* what, int lane = -1) {
    if (!equal) Fault(what, lane >= 0 ? "lane " + std::to_string(lane) : std::string());
}

bool SameDouble(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t c[7] = {};
    std::memcpy(c, data, std::min<size_t>(size, 7));
    const std::string text(reinterpret_cast<const char*>(data) + std::min<size_t>(size, 7),
                           size - std::min<size_t>(size, 7));
    // Beyond the limit the file is neither read nor written: nothing to compare.
    if (text.size() > kMaxPlotSettingsBytes) return 0;
    const std::string path = Path();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out) Fault("cannot write", path);
    }
    const std::vector<std::string> names = LaneNames();
    const PlotSettings first = ReadPlotSettings(path, names);
    if (first.lanes.size() != names.size()) Fault("lanes read");

    PlotSettings w = first;
    w.triggerOn = c[0] & 1;
    w.trigger.mode = static_cast<TriggerMode>((c[0] >> 1 & 3) % 3);
    w.trigger.edge = static_cast<TriggerEdge>((c[0] >> 3 & 3) % 3);
    w.trigger.lane = (c[0] >> 5) + (c[6] >> 3 & 1);  // 0 to 8, the plot's nine lanes
    for (std::size_t i = 0; i < names.size(); ++i)
        w.lanes[i].hidden = (i < 8 ? c[1] >> i : c[6] >> 4) & 1;
    w.period = std::abs(kValues[c[2] % 16]);
    if (c[3] & 16) w.windowSeconds = std::abs(kValues[c[3] % 16]);
    w.trigger.level = kValues[c[4] % 16];
    w.trigger.hysteresis = std::abs(kValues[c[5] % 16]);  // a band's width: never below 0
    w.trigger.pre = kPre[c[6] % 8];
    const std::string error = WritePlotSettings(path, w, names);
    if (!error.empty()) Fault("write refused", error);

    const std::string written = Slurp(path);
    const PlotSettings again = ReadPlotSettings(path, names);
    ::unlink(path.c_str());

    Same(again.period == w.period, "Period");
    Same(again.windowSeconds == (w.windowSeconds > 0 ? w.windowSeconds : first.windowSeconds),
         "Window");
    for (std::size_t i = 0; i < w.lanes.size(); ++i) {
        const LaneStyle& a = again.lanes[i];
        const LaneStyle& f = first.lanes[i];
        const int lane = static_cast<int>(i);
        Same(a.hidden == w.lanes[i].hidden, "Hidden", lane);
        Same(a.name == f.name && a.unit == f.unit, "Name or Unit", lane);
        Same(SameDouble(a.scale, f.scale) && SameDouble(a.offset, f.offset), "Scale or Offset",
             lane);
        Same(a.fixed == f.fixed && (!a.fixed || (a.lo == f.lo && a.hi == f.hi)), "Min or Max",
             lane);
        Same(a.axis == f.axis, "Axis", lane);
    }
    Same(again.triggerOn == w.triggerOn, "trigger on");
    if (w.triggerOn) Same(again.trigger.mode == w.trigger.mode, "trigger Mode");
    Same(again.trigger.lane == w.trigger.lane, "trigger Lane");
    Same(again.trigger.edge == w.trigger.edge, "trigger Edge");
    Same(again.trigger.level == w.trigger.level, "trigger Level");
    Same(again.trigger.hysteresis == w.trigger.hysteresis, "trigger Hysteresis");
    Same(std::abs(again.trigger.pre - w.trigger.pre) <= 0.0005 + 1e-12, "trigger Pre");

    // Every other line kept, in order; nothing new but the written keys and their sections.
    const std::vector<std::string> before = Lines(text);
    const std::vector<std::string> after = Lines(written);
    std::vector<bool> matched(after.size(), false);
    std::size_t j = 0;
    for (const std::string& line : before) {
        if (WrittenKeyLine(line)) continue;
        while (j < after.size() && after[j] != line) ++j;
        if (j == after.size()) Fault("a line lost or changed", line);
        matched[j++] = true;
    }
    for (std::size_t k = 0; k < after.size(); ++k)
        if (!matched[k] && !WrittenKeyLine(after[k]) && !Header(after[k]) && !after[k].empty())
            Fault("a line that is neither a written key nor a section", after[k]);
    return 0;
}
