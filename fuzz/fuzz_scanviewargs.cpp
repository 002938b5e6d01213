// scanview's command line from any words (the input split at NUL bytes): a parse gives arguments
// that are all in range and that an independent reading of the words gives too, or one line of
// error naming the word it refuses, printable once escaped.
//
// Byte 1 and the next two bytes, or byte 2 and the next eight (little-endian), stand for that
// number in decimal: the fuzzer's comparison tracing then steers them to the limits compared.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "analysis/windowfunction.h"
#include "platform/asciitext.h"
#include "scan/datatxt.h"
#include "viewer/arguments.h"

namespace {

[[noreturn]] void Fault(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", ascii::Printable(what).c_str(),
                 ascii::Printable(detail).c_str());
    std::abort();
}

bool CSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A number as scanf's "%d" family reads it (blanks, a sign, digits), exactly, or none when it
// is not one or does not fit in 64 bits.
std::optional<long long> Integer(const std::string& s, std::size_t& at) {
    while (at < s.size() && CSpace(s[at])) ++at;
    const bool negative = at < s.size() && s[at] == '-';
    if (at < s.size() && (s[at] == '-' || s[at] == '+')) ++at;
    unsigned long long magnitude = 0;
    const auto r = std::from_chars(s.data() + at, s.data() + s.size(), magnitude);
    if (r.ec != std::errc() || r.ptr == s.data() + at) return std::nullopt;
    at = static_cast<std::size_t>(r.ptr - s.data());
    if (magnitude > static_cast<unsigned long long>(INT64_MAX)) return std::nullopt;
    const auto v = static_cast<long long>(magnitude);
    return negative ? -v : v;
}

// "AxB" where the separator is `sep`: both numbers, or none.
std::optional<std::pair<long long, long long>> Pair(const std::string& s, char sep) {
    std::size_t at = 0;
    const auto a = Integer(s, at);
    if (!a || at >= s.size() || s[at] != sep) return std::nullopt;
    ++at;
    const auto b = Integer(s, at);
    if (!b || at != s.size()) return std::nullopt;
    return std::pair{*a, *b};
}

// The value given to `option`, walking the words as the parser does: an option that takes a
// value takes the next word, whatever it is (a parse that succeeds takes each option once).
std::optional<std::string> ValueOf(const std::vector<std::string>& words, const char* option) {
    for (std::size_t i = 1; i + 1 < words.size(); ++i) {
        const std::string& w = words[i];
        if (w != "--png" && w != "--export" && w != "--size" && w != "--range" &&
            w != "--spectrum" && w != "--step" && w != "--window" && w != "--period" &&
            w != "--xy" && w != "--math")
            continue;
        if (w == option) return words[i + 1];
        ++i;
    }
    return std::nullopt;
}

const char* const kPlainErrors[] = {
    "--png needs a file name",
    "no FILE",
    "--png, --follow, --stats, --export, --spectrum and --step go alone",
    "--size goes with --png",
    "--xy goes with --png",
    "--equal goes with --xy",
    "--range goes with --stats, --export, --spectrum, --step or --xy",
    "--json goes with --stats, --spectrum or --step",
    "--window goes with --spectrum",
    "--period goes with --spectrum, --step or --math",
};

bool IsName(const std::string& s) {
    if (s.empty() || !((s[0] | 0x20) >= 'a' && (s[0] | 0x20) <= 'z')) return false;
    for (const char c : s)
        if (!((c | 0x20) >= 'a' && (c | 0x20) <= 'z') && !(c >= '0' && c <= '9') && c != '_')
            return false;
    return true;
}

// A lane as its number 1..7, c1..c7 or "Col N" in any case, 0-based; kLaneByName for another
// name (a derived lane's, resolved later); -1 for anything else.
int Lane(const std::string& s) {
    if (s.size() == 1 && s[0] >= '1' && s[0] <= '7') return s[0] - '1';
    if (s.size() == 2 && s[0] == 'c' && s[1] >= '1' && s[1] <= '7') return s[1] - '1';
    if (s.size() == 5 && (s[0] | 0x20) == 'c' && (s[1] | 0x20) == 'o' && (s[2] | 0x20) == 'l' &&
        s[3] == ' ' && s[4] >= '1' && s[4] <= '7')
        return s[4] - '1';
    return IsName(s) ? scanview::kLaneByName : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words{"scanview"};
    std::string word;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else if (data[i] == 1 && i + 2 < size) {
            word += std::to_string(data[i + 1] | data[i + 2] << 8);
            i += 2;
        } else if (data[i] == 2 && i + 8 < size) {
            uint64_t v = 0;
            for (int k = 8; k >= 1; --k) v = v << 8 | data[i + static_cast<size_t>(k)];
            word += std::to_string(static_cast<int64_t>(v));
            i += 8;
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    if (size > 0) words.push_back(word);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    std::string why;
    const std::optional<scanview::Arguments> parsed =
        scanview::Parse(static_cast<int>(words.size()), argv.data(), why);
    if (!parsed) {
        if (why.empty()) Fault("refused without a reason", "");
        const std::string shown = ascii::Printable(why);
        for (const char c : shown)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                Fault("a control byte in the message", why);
        if (std::find(std::begin(kPlainErrors), std::end(kPlainErrors), why) !=
            std::end(kPlainErrors))
            return 0;
        for (std::size_t i = 1; i < words.size(); ++i)
            if (!words[i].empty() && why.find(words[i]) != std::string::npos) return 0;
        if (why.find("\"\"") != std::string::npos) return 0;  // the empty word, quoted
        Fault("the message names no word", why);
    }
    if (why.size()) Fault("a reason with a result", why);
    const scanview::Arguments& a = *parsed;
    if (a.width < scanview::kMinWidth || a.width > scanview::kMaxSide ||
        a.height < scanview::kMinHeight || a.height > scanview::kMaxSide)
        Fault("size out of range", std::to_string(a.width) + "x" + std::to_string(a.height));
    if (a.from < 1 || a.to < a.from)
        Fault("empty or reversed range", std::to_string(a.from) + ":" + std::to_string(a.to));
    if (a.sized) {
        const auto want = Pair(ValueOf(words, "--size").value_or(""), 'x');
        if (!want || want->first != a.width || want->second != a.height)
            Fault("--size read as", std::to_string(a.width) + "x" + std::to_string(a.height));
    } else if (a.width != scanview::kDefaultWidth || a.height != scanview::kDefaultHeight) {
        Fault("a size without --size", "");
    }
    if (a.ranged) {
        const auto want = Pair(ValueOf(words, "--range").value_or(""), ':');
        if (!want || want->first != a.from || want->second != a.to)
            Fault("--range read as", std::to_string(a.from) + ":" + std::to_string(a.to));
    } else if (a.from != 1 || a.to != INT64_MAX) {
        Fault("a range without --range", "");
    }
    for (const auto& [option, lane] :
         {std::pair{"--spectrum", a.spectrumLane}, {"--step", a.stepLane}}) {
        const auto given = ValueOf(words, option);
        if (lane != (given ? Lane(*given) : -1))
            Fault(option, "read as lane " + std::to_string(lane));
    }
    if (const auto given = ValueOf(words, "--xy")) {
        const std::size_t colon = given->find(':');
        if (colon == std::string::npos || a.xLane != Lane(given->substr(0, colon)) ||
            a.yLane != Lane(given->substr(colon + 1)) || a.xLane < 0 || a.yLane < 0)
            Fault("--xy read as", std::to_string(a.xLane) + ":" + std::to_string(a.yLane));
    } else if (a.xLane >= 0 || a.yLane >= 0) {
        Fault("lanes without --xy", "");
    }
    for (const std::string& m : a.math)
        if (m.find('=') == std::string::npos) Fault("--math without \"=\"", m);
    if (a.window != ValueOf(words, "--window") || (a.window && !WindowByName(*a.window)))
        Fault("--window read as", a.window.value_or("none"));
    if (const auto given = ValueOf(words, "--period")) {
        double want = 0;
        const auto r = std::from_chars(given->data(), given->data() + given->size(), want);
        if (r.ec != std::errc() || r.ptr != given->data() + given->size() || !a.period ||
            *a.period != want || !(want >= scanview::kMinPeriod && want <= scanview::kMaxPeriod))
            Fault("--period read as", std::to_string(a.period.value_or(-1)));
    } else if (a.period) {
        Fault("a period without --period", "");
    }
    const bool spectrum = a.spectrumLane >= 0, step = a.stepLane >= 0, xy = a.xLane >= 0;
    const int modes =
        (a.png ? 1 : 0) + (a.exportTo ? 1 : 0) + (a.stats ? 1 : 0) + a.follow + spectrum + step;
    if (modes > 1) Fault("modes together", "");
    if (words.size() > 1 && a.file.empty()) Fault("no file", "");
    if (!a.file.empty() && a.file[0] == '-') Fault("an option taken as the file", a.file);
    if (a.png && a.png->empty()) Fault("an empty --png", "");
    if ((a.sized && !a.png) || (xy && !a.png) || (a.equal && !xy) ||
        (a.ranged && !a.stats && !a.exportTo && !spectrum && !step && !xy) ||
        (a.json && !a.stats && !spectrum && !step) || (a.window && !spectrum) ||
        (a.period && !spectrum && !step && a.math.empty()))
        Fault("an option without its mode", "");
    return 0;
}
