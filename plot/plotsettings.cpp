/*
 * Reads and writes the plot's INI settings. Load reads the file whole within limits of size and
 * file type. ParsedFile splits it into sections and entries and names every line it cannot use.
 * Apply turns the entries into PlotSettings and checks each value's range. ReadPlotSettings
 * reports the problems in the file's line order. WritePlotSettings reloads the file, compares the
 * wanted settings with what the file yields now, and rewrites only the keys that differ through
 * IniText, keeping each value's trailing comment. The Math section's lines are not parsed but
 * passed on with their line numbers.
 */
#include "plot/plotsettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/asciitext.h"
#include "platform/atomicoutput.h"
#include "platform/initext.h"
#include "plot/recordlanes.h"

namespace {

// Indexed by position: 0 is off, and the others are TriggerMode + 1. Both Apply and
// WritePlotSettings rely on this order, as on kEdges' index matching TriggerEdge.
const char* const kModes[] = {"off", "auto", "normal", "single"};
const char* const kEdges[] = {"rising", "falling", "either"};
// The keys each section accepts, matched case-insensitively.
const char* const kPlotKeys[] = {"Period", "Window"};
const char* const kLaneKeys[] = {"Name", "Unit", "Scale", "Offset", "Min", "Max", "Hidden", "Axis"};
const char* const kTriggerKeys[] = {"Mode", "Lane", "Edge", "Level", "Hysteresis", "Pre"};

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// to_chars writes the shortest text that reads back to the same double, whatever the locale, so a
// written value parses back exactly.
std::string Text(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// A range's ends in a problem, as printf's "%g" writes them, whatever the locale.
std::string Short(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

std::string Joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

template <std::size_t N>
std::string Joined(const char* const (&names)[N]) {
    return Joined(std::vector<std::string>(names, names + N));
}

// The whole file, read once; none with the reason (without the name) when it cannot be read or
// is too large.
// A missing file reads as empty.
std::optional<std::string> Load(const std::string& path, std::string* reason) {
    std::string text;
    // Opened without waiting, and only a regular file read: a FIFO under the name would hold
    // the program until something wrote to it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // A missing file gives empty text: its settings are the defaults, and a write creates the
        // file.
        if (errno == ENOENT) return text;
        *reason = std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *reason = "not a regular file, not read";
        return std::nullopt;
    }
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        *reason = std::strerror(errno);
        ::close(fd);
        return std::nullopt;
    }
    // One byte beyond the limit is requested, so n past the limit shows the file is too large
    // without reading the rest.
    text.resize(kMaxPlotSettingsBytes + 1);
    const std::size_t n = std::fread(text.data(), 1, text.size(), f);
    const bool failed = std::ferror(f) != 0;
    // errno is saved before fclose, which may change it.
    const int error = errno;
    std::fclose(f);
    if (failed) {
        *reason = std::strerror(error);
        return std::nullopt;
    }
    if (n > kMaxPlotSettingsBytes) {
        *reason = "larger than " + std::to_string(kMaxPlotSettingsBytes / 1024) + " KiB, not read";
        return std::nullopt;
    }
    text.resize(n);
    return text;
}

struct Entry {
    std::string key;
    std::string value;    // without blanks around it and without the comment
    // The blanks before the ";" are kept too, so a rewrite restores the line's spacing.
    std::string comment;  // what follows the value on its line (blanks and "; ..."), kept on write
    int line = 0;
};

struct Section {
    std::string name;
    int line = 0;
    std::vector<Entry> entries;  // the first of each key; later ones are named and left out
};

// The file's lines as the plot reads them: as the settings text does (of duplicate sections and
// keys the first counts, names in any case), and every line it cannot use named.
class ParsedFile {
  public:
    ParsedFile(std::string_view text, const std::vector<std::string>& laneNames,
               std::vector<std::string>* problems)
        : laneNames_(laneNames), problems_(problems) {
        if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
        Section* current = nullptr;
        bool ignored = false;  // inside a section that is not read: its lines were named with it
        int number = 0;
        // A last line without '\n' is still read. number counts every line, blank ones and
        // comments included, so problems cite the lines an editor shows.
        while (!text.empty()) {
            const std::size_t lf = text.find('\n');
            std::string_view line = text.substr(0, lf);
            text.remove_prefix(lf == text.npos ? text.size() : lf + 1);
            ++number;
            // CRLF line ends are accepted.
            if (line.ends_with('\r')) line.remove_suffix(1);
            const std::string_view t = Trim(line);
            if (t.empty() || t.front() == ';' || t.front() == '#') continue;
            if (t.front() == '[') {
                const std::size_t close = t.find(']');
                if (close == t.npos) {
                    Problem(number, t, "a section without its \"]\"");
                    continue;
                }
                const std::string_view name = Trim(t.substr(1, close - 1));
                const std::string_view rest = Trim(t.substr(close + 1));
                if (!rest.empty() && rest.front() != ';' && rest.front() != '#')
                    Problem(number, t, "text after the section's \"]\"");
                // Any section header ends the previous section. The lines of a repeated or unknown
                // section are then skipped, since its header was already named.
                current = nullptr;
                ignored = true;
                if (const Section* first = Find(name)) {
                    Problem(number, t,
                            "repeats the section of line " + std::to_string(first->line) +
                                "; only that one counts");
                } else if (!Keys(name)) {
                    Problem(number, t, "not a section the plot reads (" + SectionNames() + ")");
                } else {
                    sections_.push_back({std::string(name), number, {}});
                    current = &sections_.back();
                    ignored = false;
                }
                continue;
            }
            if (ignored) continue;
            // The Math section's lines are kept trimmed but otherwise whole, even when they are
            // not key=value lines.
            if (current && ascii::EqualsNoCase(current->name, "Math")) {
                mathLines_.emplace_back(number, std::string(t));
                continue;
            }
            const std::size_t eq = t.find('=');
            const std::string_view key = eq == t.npos ? t : Trim(t.substr(0, eq));
            if (eq == t.npos || key.empty()) {
                Problem(number, t, "not a key=value line");
                continue;
            }
            if (!current) {
                Problem(number, t, "outside any section");
                continue;
            }
            const auto& keys = *Keys(current->name);
            bool known = false;
            // A key is known when it equals any of the section's keys, ignoring case.
            for (const char* k : keys) known |= ascii::EqualsNoCase(k, key);
            if (!known) {
                Problem(number, t,
                        "[" + ascii::Printable(current->name) + "] has no such key (" +
                            Joined(std::vector<std::string>(keys.begin(), keys.end())) + ")");
                continue;
            }
            if (const Entry* first = FindEntry(*current, key)) {
                Problem(number, t,
                        "repeats the key of line " + std::to_string(first->line) +
                            "; only that one counts");
                continue;
            }
            // A ";" that opens the value or follows a blank begins a comment; "a;b" is a value.
            std::string_view value = line.substr(line.find('=') + 1);
            std::size_t cut = value.npos;
            for (std::size_t i = 0; i < value.size() && cut == value.npos; ++i)
                if (value[i] == ';' && (Trim(value.substr(0, i)).empty() || IsBlank(value[i - 1])))
                    cut = i;
            std::string_view body = value.substr(0, cut);
            while (!body.empty() && IsBlank(body.back())) body.remove_suffix(1);
            // end is where the trailing blanks begin, so the stored comment starts with them.
            const std::size_t end = static_cast<std::size_t>(body.end() - value.begin());
            current->entries.push_back({std::string(key), std::string(Trim(body)),
                                        std::string(value.substr(end)), number});
        }
    }

    const std::vector<std::pair<int, std::string>>& MathLines() const { return mathLines_; }

    const Entry* Get(std::string_view section, std::string_view key) const {
        const Section* s = Find(section);
        return s ? FindEntry(*s, key) : nullptr;
    }

    // Does nothing without a problem list, as in WritePlotSettings.
    void Problem(int line, std::string_view text, const std::string& why) const {
        if (problems_)
            problems_->push_back("line " + std::to_string(line) + ": " + ascii::Printable(text) +
                                 ": " + why);
    }

  private:
    const Section* Find(std::string_view name) const {
        for (const Section& s : sections_)
            if (ascii::EqualsNoCase(s.name, name)) return &s;
        return nullptr;
    }
    static const Entry* FindEntry(const Section& s, std::string_view key) {
        for (const Entry& e : s.entries)
            if (ascii::EqualsNoCase(e.key, key)) return &e;
        return nullptr;
    }
    // The keys a section takes; none for a section the plot does not read. A lane's section
    // counts for every lane of the plot, so scanview (whose logs hold no A1 or A2) does not call
    // the live plot's lanes unknown.
    template <std::size_t N>
    static const std::vector<const char*>* List(const char* const (&keys)[N]) {
        static const std::vector<const char*> list(keys, keys + N);
        return &list;
    }
    // "Lane X" is known when X names one of the caller's lanes or a lane of kPlotLaneTable,
    // ignoring case. Math returns an empty list rather than null, so the section is accepted.
    const std::vector<const char*>* Keys(std::string_view name) const {
        if (ascii::EqualsNoCase(name, "Plot")) return List(kPlotKeys);
        if (ascii::EqualsNoCase(name, "Trigger")) return List(kTriggerKeys);
        if (ascii::EqualsNoCase(name, "Math")) {  // derived lanes: its lines are handed over
            static const std::vector<const char*> none;
            return &none;
        }
        if (name.size() > 5 && ascii::EqualsNoCase(name.substr(0, 5), "Lane ")) {
            const std::string_view lane = Trim(name.substr(5));
            for (const std::string& n : laneNames_)
                if (ascii::EqualsNoCase(n, lane)) return List(kLaneKeys);
            for (const PlotLane& l : kPlotLaneTable)
                if (ascii::EqualsNoCase(l.name, lane)) return List(kLaneKeys);
        }
        return nullptr;
    }
    std::string SectionNames() const {
        // The caller's names come first, then the table's names not already listed, compared
        // exactly.
        std::vector<std::string> lanes = laneNames_;
        for (const PlotLane& l : kPlotLaneTable)
            if (std::find(lanes.begin(), lanes.end(), l.name) == lanes.end())
                lanes.emplace_back(l.name);
        return "Plot, Trigger, Math, Lane and one of " + Joined(lanes);
    }

    // A reference: the lane names must outlive the ParsedFile, as they do within each call that
    // builds one.
    const std::vector<std::string>& laneNames_;
    std::vector<std::string>* problems_;
    std::vector<Section> sections_;
    std::vector<std::pair<int, std::string>> mathLines_;
};

struct Reader {
    const ParsedFile& file;

    const Entry* Get(const std::string& section, const char* key) const {
        return file.Get(section, key);
    }
    std::optional<std::string> String(const std::string& section, const char* key) const {
        const Entry* e = Get(section, key);
        if (!e) return std::nullopt;
        return e->value;
    }
    void Problem(const Entry& e, const std::string& section, const std::string& why) const {
        // The entry is quoted as "[section] key=value" with its parsed key and value.
        file.Problem(e.line, "[" + section + "] " + e.key + "=" + e.value, why);
    }
    // A number within [lo, hi]; anything else is named and leaves `out` as it was.
    void Read(const std::string& section, const char* key, double* out,
              double lo = -std::numeric_limits<double>::max(),
              double hi = std::numeric_limits<double>::max()) const {
        const Entry* e = Get(section, key);
        if (!e) return;
        const auto n = ParsePlotNumber(e->value);
        if (!n)
            Problem(*e, section, "not a number");
        else if (*n < lo || *n > hi)
            Problem(*e, section, "outside " + Short(lo) + " .. " + Short(hi));
        else
            *out = *n;
    }
    template <std::size_t N>
    int Choice(const std::string& section, const char* key, const char* const (&names)[N],
               int def) const {
        // Returns the index of the name that matches, ignoring case; an absent key, or one
        // matching no name, gives def.
        const Entry* e = Get(section, key);
        if (!e) return def;
        for (std::size_t i = 0; i < N; ++i)
            if (ascii::EqualsNoCase(e->value, names[i])) return static_cast<int>(i);
        Problem(*e, section, "one of " + Joined(names));
        return def;
    }
};

int LaneIndex(const std::vector<std::string>& laneNames, const std::string& name) {
    for (std::size_t i = 0; i < laneNames.size(); ++i)
        if (ascii::EqualsNoCase(laneNames[i], name)) return static_cast<int>(i);
    return -1;
}

PlotSettings Apply(const ParsedFile& file, const std::vector<std::string>& laneNames) {
    const Reader r{file};
    constexpr double kMax = std::numeric_limits<double>::max();
    // The defaults are PlotSettings' own; each Read only overrides them.
    PlotSettings s;
    r.Read("Plot", "Period", &s.period, 0, kMax);
    r.Read("Plot", "Window", &s.windowSeconds, 0, kMax);
    // One style per lane name in order, so s.lanes[i] belongs to laneNames[i].
    for (const std::string& laneName : laneNames) {
        const std::string section = "Lane " + laneName;
        LaneStyle l;
        l.name = laneName;
        // An empty Name keeps the lane's own name.
        if (const auto v = r.String(section, "Name"); v && !v->empty()) l.name = *v;
        if (const auto v = r.String(section, "Unit")) l.unit = *v;
        r.Read(section, "Scale", &l.scale);
        if (l.scale == 0) {
            r.Problem(*r.Get(section, "Scale"), section, "a scale of 0 shows nothing");
            l.scale = 1;
        }
        r.Read(section, "Offset", &l.offset);
        // The NaN seeds make lo < hi false unless both are read, so a fixed scale needs Min and
        // Max. A lone one, or Min not below Max, is named at the entry present: Max when Min is
        // unset, else Min.
        double lo = NAN, hi = NAN;
        r.Read(section, "Min", &lo);
        r.Read(section, "Max", &hi);
        if (lo < hi) {
            l.fixed = true;
            l.lo = lo;
            l.hi = hi;
        } else if (!std::isnan(lo) || !std::isnan(hi)) {
            const Entry* e = r.Get(section, std::isnan(lo) ? "Max" : "Min");
            r.Problem(*e, section, "Min and Max go together, Min below Max");
        }
        double hidden = 0, axis = 0;
        r.Read(section, "Hidden", &hidden, 0, 1);
        // Beyond an int the number names no axis (and converting it would be undefined).
        r.Read(section, "Axis", &axis, std::numeric_limits<int>::min(),
               std::numeric_limits<int>::max());
        // Any nonzero Hidden within 0 .. 1, 0.5 for instance, hides the lane.
        l.hidden = hidden != 0;
        l.axis = static_cast<int>(axis);
        s.lanes.push_back(l);
    }
    // Off leaves triggerOn false and the mode at TriggerMode 0. The others map to mode - 1; for
    // example, "normal" is 2, so TriggerMode 1.
    const int mode = r.Choice("Trigger", "Mode", kModes, 0);
    s.triggerOn = mode > 0;
    s.trigger.mode = static_cast<TriggerMode>(std::max(0, mode - 1));
    if (const Entry* e = r.Get("Trigger", "Lane")) {
        // The trigger lane is found by its log name, ignoring case, not by a Name set in its
        // section.
        const int i = LaneIndex(laneNames, e->value);
        if (i >= 0)
            s.trigger.lane = i;
        else
            r.Problem(*e, "Trigger", "no such lane");
    }
    s.trigger.edge = static_cast<TriggerEdge>(r.Choice("Trigger", "Edge", kEdges, 0));
    r.Read("Trigger", "Level", &s.trigger.level);
    r.Read("Trigger", "Hysteresis", &s.trigger.hysteresis, 0, kMax);
    double pre = 50;
    r.Read("Trigger", "Pre", &pre, 0, 100);
    // Pre is written in percent and kept as a fraction: the default 50 becomes 0.5.
    s.trigger.pre = pre / 100;
    s.mathLines = file.MathLines();
    return s;
}

// The line number a problem begins with ("line 12: ..."); 0 for none.
int ProblemLine(const std::string& problem) {
    // The entries in found come from parsing first and Apply later. Sorting on this number
    // interleaves them by line, and the stable sort keeps their order within one line.
    int line = 0;
    if (problem.starts_with("line "))
        std::from_chars(problem.data() + 5, problem.data() + problem.size(), line);
    return line;
}

double PrePercent(double pre) {
    // A fraction to a percent with one decimal: 0.12345 gives round(123.45) = 123, so 12.3.
    // Comparing at this precision keeps tiny float differences from rewriting Pre.
    return std::round(pre * 1000) / 10;
}

}  // namespace

std::optional<double> ParsePlotNumber(std::string_view text) {
    // A written "+" is as plain as a "-"; from_chars takes only the latter.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    double v = 0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, v);
    // All of the text must be consumed. Out-of-range text such as "1e999" fails with an error, and
    // "inf" or "nan" fail as non-finite.
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string PlotSettingsPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    std::string base = config && *config == '/'
                           ? std::string(config)
                           : std::string(home && *home ? home : "/tmp") + "/.config";
    // A single trailing slash is dropped, but a base of just "/" is kept.
    if (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/scanbench/plot.ini";
}

PlotSettings ReadPlotSettings(const std::string& path, const std::vector<std::string>& laneNames,
                              std::vector<std::string>* problems) {
    std::string reason;
    const std::optional<std::string> text = Load(path, &reason);
    // An unreadable file adds only its reason, without the path, and then parses as empty text,
    // which gives the defaults.
    if (!text && problems) problems->push_back(reason);
    std::vector<std::string> found;
    const PlotSettings s =
        Apply(ParsedFile(text.value_or(std::string()), laneNames, &found), laneNames);
    // In the file's order, as the operator reads it.
    std::stable_sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
        return ProblemLine(a) < ProblemLine(b);
    });
    if (problems) problems->insert(problems->end(), found.begin(), found.end());
    return s;
}

std::string WritePlotSettings(const std::string& path, const PlotSettings& s,
                              const std::vector<std::string>& laneNames) {
    std::string reason;
    const std::optional<std::string> loaded = Load(path, &reason);
    // An unreadable file ends the write with nothing changed; a missing one reads as empty and is
    // created.
    if (!loaded) return ascii::Printable(path) + ": " + reason;
    const ParsedFile file(*loaded, laneNames, nullptr);
    // old is what the file yields as it stands, so only the keys whose values differ from it are
    // written. Other edits made to the file stay.
    const PlotSettings old = Apply(file, laneNames);
    IniText text(*loaded);
    bool changed = false;
    const auto set = [&](const std::string& section, const char* key, const std::string& value) {
        const Entry* e = file.Get(section, key);
        // A comment that opened an empty value needs a blank before it once a value stands
        // there ("Pre=;note" becomes "Pre=25 ;note", not the value "25;note").
        std::string comment = e ? e->comment : std::string();
        if (!comment.empty() && comment.front() == ';') comment.insert(0, 1, ' ');
        text.SetValue(section, key, value + comment);
        changed = true;
    };
    if (s.period != old.period) set("Plot", "Period", Text(s.period));
    // A window of 0 or less is never written.
    if (s.windowSeconds > 0 && s.windowSeconds != old.windowSeconds)
        set("Plot", "Window", Text(s.windowSeconds));
    // s.lanes may hold fewer lanes than laneNames; only lanes present in both are compared.
    for (std::size_t lane = 0; lane < laneNames.size() && lane < s.lanes.size(); ++lane)
        if (s.lanes[lane].hidden != old.lanes[lane].hidden)
            set("Lane " + laneNames[lane], "Hidden", s.lanes[lane].hidden ? "1" : "0");
    // The inverse of Apply's mapping: off is 0, and a mode is its TriggerMode + 1.
    const int mode = s.triggerOn ? static_cast<int>(s.trigger.mode) + 1 : 0;
    const int oldMode = old.triggerOn ? static_cast<int>(old.trigger.mode) + 1 : 0;
    if (mode != oldMode) set("Trigger", "Mode", kModes[mode]);
    // A trigger lane outside laneNames is not written.
    if (s.trigger.lane != old.trigger.lane && s.trigger.lane >= 0 &&
        s.trigger.lane < static_cast<int>(laneNames.size()))
        set("Trigger", "Lane", laneNames[static_cast<std::size_t>(s.trigger.lane)]);
    if (s.trigger.edge != old.trigger.edge)
        set("Trigger", "Edge", kEdges[static_cast<int>(s.trigger.edge)]);
    if (s.trigger.level != old.trigger.level) set("Trigger", "Level", Text(s.trigger.level));
    if (s.trigger.hysteresis != old.trigger.hysteresis)
        set("Trigger", "Hysteresis", Text(s.trigger.hysteresis));
    if (PrePercent(s.trigger.pre) != PrePercent(old.trigger.pre))
        set("Trigger", "Pre", Text(PrePercent(s.trigger.pre)));
    // With nothing changed the file is left untouched; an empty string means success.
    if (!changed) return {};
    std::error_code ec;
    // The directory's creation error is not checked; the result returned is the write's own.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::string error;
    // On the GUI thread during a scan: no waiting for the disk; the rename keeps the file whole.
    if (!WriteWholeFile(path, text.Text(), error, false)) return error;
    return {};
}
