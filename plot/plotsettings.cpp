#include "plot/plotsettings.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>

#include "platform/inifile.h"

namespace {

const char* const kModes[] = {"off", "auto", "normal", "single"};
const char* const kEdges[] = {"rising", "falling", "either"};

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::optional<double> Number(const std::string& text) {
    double v = 0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, v);
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string Text(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

struct Reader {
    const IniFile& ini;
    QStringList* problems;

    std::optional<std::string> String(const std::string& section, const std::string& key) const {
        const std::string missing = "\x01";
        std::string v = ini.ReadString(section, key, missing);
        if (v == missing) return std::nullopt;
        return v;
    }
    void Read(const std::string& section, const std::string& key, double* out) const {
        const auto v = String(section, key);
        if (!v) return;
        if (const auto n = Number(*v))
            *out = *n;
        else
            Problem(section, key, *v);
    }
    void Problem(const std::string& section, const std::string& key, const std::string& v) const {
        if (problems)
            *problems << QStringLiteral("[%1] %2=%3: not a value this key takes")
                             .arg(QString::fromStdString(section), QString::fromStdString(key),
                                  QString::fromStdString(v));
    }
    template <std::size_t N>
    int Choice(const std::string& section, const std::string& key, const char* const (&names)[N],
               int def) const {
        const auto v = String(section, key);
        if (!v) return def;
        for (std::size_t i = 0; i < N; ++i)
            if (Lower(*v) == names[i]) return static_cast<int>(i);
        Problem(section, key, *v);
        return def;
    }
};

}  // namespace

std::string PlotSettingsPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    std::string base = config && *config == '/'
                           ? std::string(config)
                           : std::string(home && *home ? home : "/tmp") + "/.config";
    if (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/scanbench/plot.ini";
}

PlotSettings ReadPlotSettings(const std::string& path, const QStringList& laneNames,
                              QStringList* problems) {
    const IniFile ini(path);
    const Reader r{ini, problems};
    PlotSettings s;
    r.Read("Plot", "Period", &s.period);
    if (s.period < 0) s.period = 0;
    r.Read("Plot", "Window", &s.windowSeconds);
    if (s.windowSeconds < 0) s.windowSeconds = 0;
    for (const QString& laneName : laneNames) {
        const std::string section = "Lane " + laneName.toStdString();
        LaneStyle l;
        l.name = laneName;
        if (const auto v = r.String(section, "Name"); v && !v->empty())
            l.name = QString::fromStdString(*v);
        if (const auto v = r.String(section, "Unit")) l.unit = QString::fromStdString(*v);
        r.Read(section, "Scale", &l.scale);
        if (l.scale == 0) {
            r.Problem(section, "Scale", "0");
            l.scale = 1;
        }
        r.Read(section, "Offset", &l.offset);
        double lo = NAN, hi = NAN;
        r.Read(section, "Min", &lo);
        r.Read(section, "Max", &hi);
        if (lo < hi) {
            l.fixed = true;
            l.lo = lo;
            l.hi = hi;
        } else if (!std::isnan(lo) || !std::isnan(hi)) {
            r.Problem(section, "Min/Max", "needs both, Min below Max");
        }
        double hidden = 0, axis = 0;
        r.Read(section, "Hidden", &hidden);
        r.Read(section, "Axis", &axis);
        l.hidden = hidden != 0;
        // Beyond an int the number names no axis (and converting it would be undefined).
        if (axis > std::numeric_limits<int>::min() - 1.0 &&
            axis < std::numeric_limits<int>::max() + 1.0)
            l.axis = static_cast<int>(axis);
        else
            r.Problem(section, "Axis", Text(axis));
        s.lanes.push_back(l);
    }
    const int mode = r.Choice("Trigger", "Mode", kModes, 0);
    s.triggerOn = mode > 0;
    s.trigger.mode = static_cast<TriggerMode>(std::max(0, mode - 1));
    if (const auto lane = r.String("Trigger", "Lane")) {
        const int i = laneNames.indexOf(QString::fromStdString(*lane));
        if (i >= 0)
            s.trigger.lane = i;
        else
            r.Problem("Trigger", "Lane", *lane);
    }
    s.trigger.edge = static_cast<TriggerEdge>(r.Choice("Trigger", "Edge", kEdges, 0));
    r.Read("Trigger", "Level", &s.trigger.level);
    r.Read("Trigger", "Hysteresis", &s.trigger.hysteresis);
    double pre = 50;
    r.Read("Trigger", "Pre", &pre);
    s.trigger.pre = std::clamp(pre, 0.0, 100.0) / 100;
    return s;
}

QString WritePlotSettings(const std::string& path, const PlotSettings& s,
                          const QStringList& laneNames) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    try {
        IniFile ini(path);
        ini.WriteString("Plot", "Period", Text(s.period));
        if (s.windowSeconds > 0) ini.WriteString("Plot", "Window", Text(s.windowSeconds));
        for (int i = 0; i < laneNames.size() && i < static_cast<int>(s.lanes.size()); ++i)
            ini.WriteString("Lane " + laneNames[i].toStdString(), "Hidden",
                            s.lanes[static_cast<std::size_t>(i)].hidden ? "1" : "0");
        const int mode = s.triggerOn ? static_cast<int>(s.trigger.mode) + 1 : 0;
        ini.WriteString("Trigger", "Mode", kModes[mode]);
        ini.WriteString("Trigger", "Lane", laneNames.value(s.trigger.lane).toStdString());
        ini.WriteString("Trigger", "Edge", kEdges[static_cast<int>(s.trigger.edge)]);
        ini.WriteString("Trigger", "Level", Text(s.trigger.level));
        ini.WriteString("Trigger", "Hysteresis", Text(s.trigger.hysteresis));
        ini.WriteString("Trigger", "Pre", Text(std::round(s.trigger.pre * 1000) / 10));
    } catch (const std::exception& e) {
        return QString::fromStdString(e.what());
    }
    return {};
}
