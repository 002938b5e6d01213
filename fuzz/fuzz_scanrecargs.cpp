// scanrec's command line from any words (the input split at NUL bytes): a parse gives options
// that are all in range, or one line of error; a duration is what an independent reading of
// its digits and unit gives, or refused.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "scan/scantiming.h"

namespace {

// Prints the failing check and the offending word, then aborts so the fuzzer records the input as
// a crash.
[[noreturn]] void Fault(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

// The reference: digits with at most one point, an optional unit, read by strtod.
std::optional<double> ReferenceDuration(const std::string& text) {
    std::string number = text;
    double scale = 1.0;
    // The units are tried in this order so that "ms" is matched before "s" and "m": "5ms" becomes
    // 5 × 1e-3, whereas trying "s" first would leave "5m" and refuse it. Only one unit is
    // stripped, so "5ss" leaves "5s" and is refused.
    for (auto [suffix, seconds] :
         {std::pair<const char*, double>{"ms", 1e-3}, {"s", 1.0}, {"m", 60.0}, {"h", 3600.0}}) {
        const std::string u = suffix;
        if (number.size() > u.size() &&
            number.compare(number.size() - u.size(), u.size(), u) == 0) {
            number.resize(number.size() - u.size());
            scale = seconds;
            break;
        }
    }
    // Only digits and points are allowed, so signs, blanks, exponents and hex forms that strtod
    // would accept are all refused here, e.g. "1e3" or "-1".
    int digits = 0, points = 0;
    for (char c : number) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
            ++points;
        else
            return std::nullopt;
    }
    if (digits == 0 || points > 1) return std::nullopt;
    errno = 0;
    const double value = std::strtod(number.c_str(), nullptr) * scale;
    // The negated test also refuses the infinity strtod gives for an overlong digit string.
    // Example: "2h" gives 2 × 3600 = 7200, kept if it is at most kMaxSeconds.
    if (!(value <= kMaxSeconds)) return std::nullopt;
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args{"scanrec"};
    std::string word;
    // Consecutive NULs yield empty words, and the last word is always pushed, so an empty input
    // gives one empty argument after "scanrec".
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    args.push_back(word);

    // Every word, option names included, goes through both readers, and both must agree, exactly,
    // on accepting it and on its value.
    for (size_t i = 1; i < args.size(); ++i) {
        const std::optional<double> got = ParseDuration(args[i]);
        const std::optional<double> want = ReferenceDuration(args[i]);
        if (got.has_value() != want.has_value() || (got && *got != *want))
            Fault("ParseDuration differs from the reference", args[i]);
    }

    const ParsedArguments parsed = ParseArguments(args);
    if (!parsed.error.empty()) {
        // A refusal must stay one printable line: no byte below 0x20 and no DEL.
        for (const char c : parsed.error)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                Fault("a control byte in the message", parsed.error);
        return 0;
    }
    const ScanrecOptions& o = parsed.options;
    if (o.command == Command::Help || o.command == Command::Version) return 0;
    if (o.seconds && !(*o.seconds >= 0.0 && *o.seconds <= kMaxSeconds))
        Fault("duration out of range", std::to_string(*o.seconds));
    if (o.timeout && !(*o.timeout >= 0.0 && *o.timeout <= kMaxSeconds))
        Fault("timeout out of range", std::to_string(*o.timeout));
    if (o.records && (*o.records < 1 || *o.records > kMaxRecords))
        Fault("record count out of range", std::to_string(*o.records));
    if (o.timeFactor && (*o.timeFactor < kTimeFactorMin || *o.timeFactor > kTimeFactorMax))
        Fault("time factor out of range", std::to_string(*o.timeFactor));
    // Duration and record limits belong to Endless only, and a timeout to Single only.
    if ((o.seconds || o.records) && o.command != Command::Endless) Fault("limits for", "single");
    if (o.timeout && o.command != Command::Single) Fault("timeout for", "not single");
    if (o.outToStdout && o.json) Fault("--json with --out -", "");
    if (o.outPath.empty()) Fault("empty log path", "");
    return 0;
}
