// --spectrum: one lane's amplitude spectrum with its strongest peaks, as text or JSON.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "analysis/amplitudepeaks.h"
#include "analysis/amplitudes.h"
#include "platform/jsontext.h"
#include "scan/datatxt.h"
#include "viewer/analysisjson.h"
#include "viewer/commands.h"
#include "viewer/lanestats.h"
#include "viewer/lanevalues.h"
#include "viewer/say.h"

namespace {

// Builds one JSON object per run: the lane and window, the span of lines and their count, the
// period or null, the spectrum as two parallel arrays, then the peaks. Any non-finite number comes
// out as null.
std::string Json(const std::string& lane, const std::string& window, const LaneValues& v,
                 const std::optional<double>& period, const Spectrum& s,
                 const std::vector<SpectrumPeak>& peaks) {
    std::string out = "{\"lane\": " + JsonString(lane) + ", \"window\": " + JsonString(window) +
                      ", \"from\": " + std::to_string(v.firstLine) +
                      ", \"to\": " + std::to_string(v.lastLine) +
                      ", \"n\": " + std::to_string(v.values.size()) +
                      ", \"period\": " + JsonNumberOrNull(period) +
                      ", \"frequencies\": " + JsonArray(s.frequencies) +
                      ", \"amplitudes\": " + JsonArray(s.amplitudes) + ", \"peaks\": [";
    // The peaks are joined by hand so that the first one has no leading comma.
    for (std::size_t i = 0; i < peaks.size(); ++i)
        out += (i > 0 ? ", " : "") + std::string("{\"frequency\": ") +
               JsonNumberOrNull(peaks[i].frequency) +
               ", \"amplitude\": " + JsonNumberOrNull(peaks[i].amplitude) + "}";
    return out + "]}\n";
}

// Gives the same content as Json in aligned text: a header line, the peaks, then the whole
// spectrum, each row in two right-aligned columns 24 wide.
std::string Table(const std::string& lane, const std::string& window, const LaneValues& v,
                  const std::optional<double>& period, const Spectrum& s,
                  const std::vector<SpectrumPeak>& peaks) {
    // With a period the frequencies are labelled in Hz, otherwise in cycles per record; the unit
    // also heads the spectrum's first column.
    const std::string unit = period ? "Hz" : "cycles/record";
    std::string out = "lane " + lane + ", window " + window + ", lines " +
                      std::to_string(v.firstLine) + " to " + std::to_string(v.lastLine) + " (" +
                      std::to_string(v.values.size()) + " records), frequency in " + unit +
                      (period ? " (period " + FigureText(*period) + " s)" : "") + "\n";
    // Each row is formatted into this buffer, and snprintf cuts anything past 127 characters
    // instead of writing beyond it.
    char line[128];
    out += "peaks:\n";
    for (const SpectrumPeak& p : peaks) {
        std::snprintf(line, sizeof line, "%24s %24s\n", FigureText(p.frequency).c_str(),
                      FigureText(p.amplitude).c_str());
        out += line;
    }
    std::snprintf(line, sizeof line, "%24s %24s\n", ("frequency/" + unit).c_str(), "amplitude");
    out += "spectrum:\n" + std::string(line);
    // Frequencies are indexed by the amplitudes' count, so the two vectors are expected to have
    // the same length.
    for (std::size_t k = 0; k < s.amplitudes.size(); ++k) {
        std::snprintf(line, sizeof line, "%24s %24s\n", FigureText(s.frequencies[k]).c_str(),
                      FigureText(s.amplitudes[k]).c_str());
        out += line;
    }
    return out;
}

}  // namespace

// Returns 2 on any error it reports; otherwise it passes on the exit code that ReadLaneValues left
// in v.exitCode.
int RunSpectrum(const scanview::Arguments& a) {
    MathColumns columns;
    if (!columns.SetUp(a)) return 2;
    const int column = columns.Column(a.spectrumLane, a.spectrumName);
    if (column < 0) return 2;
    const std::string lane = columns.Names()[static_cast<std::size_t>(column)];
    const LaneValues v = ReadLaneValues(a, columns, column, "a spectrum");
    if (v.exitCode == 2) return 2;
    SpectrumOptions o;
    // Parse already refused unknown window names, so the lookup is dereferenced without a check;
    // without --window the options' default window stays.
    if (a.window) o.window = *WindowByName(*a.window);
    // A missing --period becomes 0 here, while the output builders get the optional itself and
    // print null or leave out the period.
    o.period = a.period.value_or(0);
    Spectrum s;
    SpectrumAnalyzer analyzer;
    if (const auto bad =
            analyzer.Compute(v.values.data(), static_cast<int64_t>(v.values.size()), o, s)) {
        Say(a.file + ": line " + std::to_string(v.firstLine + *bad) + ": " + lane + " is " +
            FigureText(v.values[static_cast<std::size_t>(*bad)]) +
            "; a spectrum needs finite values (choose a --range without it)");
        return 2;
    }
    // The peaks come from the finished spectrum, so the text and JSON outputs list the same ones.
    const std::vector<SpectrumPeak> peaks = FindPeaks(s);
    const std::string window(WindowName(o.window));
    const std::string out = a.json ? Json(lane, window, v, a.period, s, peaks)
                                   : Table(lane, window, v, a.period, s, peaks);
    // Both the write and the flush are checked, so a full disk or a closed pipe ends with exit
    // code 2 instead of a silent success.
    if (std::fputs(out.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        Say(std::string("standard output: ") + std::strerror(errno));
        return 2;
    }
    return v.exitCode;
}
