/*
 * Reads scanview's argv into an Arguments in one pass, then checks the options against each other.
 * Each option is taken once, except --math, which may repeat. A repeat, an option missing its
 * value, or any unknown word lands in the final branch and is reported as not expected. Numbers go
 * through Integer and Pair, which refuse what would not fit in 64 bits. Lanes go through
 * LaneByName, and identifiers that are no column's are deferred to derived lanes through
 * kLaneByName. The first rule that fails sets why, and a non-empty why means no Arguments come
 * back.
 */
#include "viewer/arguments.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>

#include "analysis/derivedlanes.h"
#include "analysis/windowfunction.h"
#include "platform/asciitext.h"
#include "scan/datatxt.h"
#include "viewer/recordexport.h"

namespace scanview {

// Lists every mode with the options it accepts; the compatibility checks at the end of Parse
// follow the same grouping.
const char* const kUsage =
    "usage: scanview [FILE [--follow]]\n"
    "       scanview FILE --png OUT.png [--size WxH]\n"
    "       scanview FILE --png OUT.png --xy X:Y [--equal] [--range FROM:TO] [--size WxH]\n"
    "       scanview FILE --stats [--range FROM:TO] [--json]\n"
    "       scanview FILE --export OUT.csv|OUT.h5 [--range FROM:TO]\n"
    "       scanview FILE --spectrum LANE [--window NAME] [--range FROM:TO] [--period SECONDS]\n"
    "                     [--json]\n"
    "       scanview FILE --step LANE [--range FROM:TO] [--period SECONDS] [--json]\n"
    "       scanview --help | --version\n"
    "Every command, the window and --follow take --math 'NAME=EXPR' or\n"
    "'NAME[unit]=EXPR' (repeatable): a derived lane over c1..c7, usable as a LANE, X or Y;\n"
    "--period SECONDS sets the period its ddt, integ and lowpass use.\n";

namespace {

// A whole number as scanf's "%lld" reads it (C-locale blanks, a sign, digits), but refused
// where it does not fit in 64 bits, which scanf would saturate or wrap without a word.
std::optional<long long> Integer(const char*& p) {
    while (ascii::IsSpace(*p)) ++p;
    // The sign is read before the digits, so a bare sign leaves an empty digit run for
    // ParseDigits.
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    const char* digits = p;
    while (*p >= '0' && *p <= '9') ++p;
    const auto magnitude = ascii::ParseDigits(std::string_view(digits, p - digits), 10);
    // The magnitude is capped at INT64_MAX so that negating it cannot overflow; this also refuses
    // -9223372036854775808, making the range symmetric.
    if (!magnitude || *magnitude > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    const auto v = static_cast<long long>(*magnitude);
    return negative ? -v : v;
}

// "A<sep>B", both whole numbers, and nothing after.
std::optional<std::pair<long long, long long>> Pair(const char* text, char sep) {
    const auto a = Integer(text);
    // Integer has moved text past the first number, so the separator must follow at once:
    // "100x200" passes and "100 x200" does not, while blanks after the separator are skipped.
    if (!a || *text++ != sep) return std::nullopt;
    const auto b = Integer(text);
    if (!b || *text != '\0') return std::nullopt;
    return std::pair{*a, *b};
}

bool ParseRange(const char* text, Arguments& a) {
    const auto range = Pair(text, ':');
    // FROM must be at least 1 and TO must not be below it; "5:5" selects a single line.
    if (!range || range->first < 1 || range->second < range->first) return false;
    a.from = range->first;
    a.to = range->second;
    return true;
}

// A lane by its number 1..7, as c1..c7 or by its column's name (case-insensitive); -1 for none.
int LaneByName(const std::string& text) {
    // A bare digit is a 1-based lane number, so "3" gives column 2; both this form and the
    // c-prefixed one are bounded by kDataTxtColumns.
    if (text.size() == 1 && text[0] >= '1' && text[0] < '1' + kDataTxtColumns) return text[0] - '1';
    // As a derived lane's expression names it.
    if (text.size() == 2 && text[0] == 'c' && text[1] >= '1' && text[1] < '1' + kDataTxtColumns)
        return text[1] - '1';
    // Column names are tried last, so the numeric forms above take precedence over any name.
    for (int lane = 0; lane < kDataTxtColumns; ++lane)
        if (ascii::EqualsNoCase(text, kDataTxtColumnTable[static_cast<std::size_t>(lane)].name))
            return lane;
    return -1;
}

// A name that is no column's may be a derived lane's: it is kept for later.
bool ParseLane(const std::string& option, const std::string& text, int& lane, std::string& name,
               std::string& why) {
    lane = LaneByName(text);
    if (lane < 0 && IsLaneIdentifier(text)) {
        lane = kLaneByName;
        name = text;
    }
    // The message quotes the second column's name as a sample of what a column name looks like.
    if (lane < 0)
        why = option + " \"" + text + "\": a lane is 1 to " + std::to_string(kDataTxtColumns) +
              ", c1 to c" + std::to_string(kDataTxtColumns) + ", a column's name (\"" +
              kDataTxtColumnTable[1].name + "\") or a derived lane's";
    return lane >= 0;
}

bool ParseXY(const char* text, Arguments& a, std::string& why) {
    const std::string t = text;
    // The text is split at the first colon, so any further colon stays in the Y text.
    const std::size_t colon = t.find(':');
    if (colon == std::string::npos) {
        why = "--xy \"" + t + "\": X:Y, two lanes";
        return false;
    }
    // The && stops at the first lane that fails, which leaves why describing that lane; xLane may
    // already be set when Y fails, but the whole parse fails then.
    return ParseLane("--xy", t.substr(0, colon), a.xLane, a.xName, why) &&
           ParseLane("--xy", t.substr(colon + 1), a.yLane, a.yName, why);
}

// A positive finite number of seconds, as from_chars reads it (no locale), and nothing after.
std::optional<double> Seconds(const char* text) {
    // from_chars must consume the whole string, so leading blanks, a leading '+' or a trailing
    // unit are refused.
    const char* end = text + std::char_traits<char>::length(text);
    double v = 0;
    const auto r = std::from_chars(text, end, v);
    // The negated range test also refuses NaN, and infinities fall above kMaxPeriod: "5e-05"
    // passes, while "0" and "1e7" do not.
    if (r.ec != std::errc() || r.ptr != end || !(v >= kMinPeriod && v <= kMaxPeriod))
        return std::nullopt;
    return v;
}

}  // namespace

std::optional<Arguments> Parse(int argc, char** argv, std::string& why) {
    Arguments a;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option whose value is missing fails its branch's hasValue test and falls through to
        // the final error, as does a second use of any single-use option.
        const bool hasValue = i + 1 < argc;
        if (arg == "--png" && hasValue && !a.png) {
            a.png = argv[++i];
            if (a.png->empty()) {
                why = "--png needs a file name";
                return std::nullopt;
            }
        } else if (arg == "--export" && hasValue && !a.exportTo) {
            a.exportTo = argv[++i];
            if (!IsExportName(*a.exportTo)) {
                why = "--export \"" + *a.exportTo + "\": the name must end in .csv or .h5";
                return std::nullopt;
            }
        } else if (arg == "--size" && hasValue && !a.sized) {
            const char* text = argv[++i];
            const auto size = Pair(text, 'x');
            // Both sides are bounded by kMaxSide, so the casts to int below keep the values whole.
            if (!size || size->first < kMinWidth || size->second < kMinHeight ||
                size->first > kMaxSide || size->second > kMaxSide) {
                why = "--size " + std::string(text) + ": from " + std::to_string(kMinWidth) + "x" +
                      std::to_string(kMinHeight) + " to " + std::to_string(kMaxSide) + "x" +
                      std::to_string(kMaxSide);
                return std::nullopt;
            }
            a.width = static_cast<int>(size->first);
            a.height = static_cast<int>(size->second);
            a.sized = true;
        } else if (arg == "--range" && hasValue && !a.ranged) {
            if (!ParseRange(argv[++i], a)) {
                why =
                    "--range " + std::string(argv[i]) + ": FROM:TO, line numbers, 1 <= FROM <= TO";
                return std::nullopt;
            }
            a.ranged = true;
        } else if (arg == "--spectrum" && hasValue && a.spectrumLane < 0) {
            if (!ParseLane(arg, argv[++i], a.spectrumLane, a.spectrumName, why))
                return std::nullopt;
        } else if (arg == "--step" && hasValue && a.stepLane < 0) {
            if (!ParseLane(arg, argv[++i], a.stepLane, a.stepName, why)) return std::nullopt;
        } else if (arg == "--xy" && hasValue && a.xLane < 0) {
            if (!ParseXY(argv[++i], a, why)) return std::nullopt;
        } else if (arg == "--math" && hasValue) {
            // The text is stored before it is parsed, so the error message and the later duplicate
            // checks see exactly what was given.
            a.math.emplace_back(argv[++i]);
            const std::optional<DerivedLaneDefinition> d = ParseDerivedLane(a.math.back(), why);
            if (!d) {
                why = "--math \"" + a.math.back() + "\": " + why;
                return std::nullopt;
            }
            // Two of one name: which one was meant is not for us to guess.
            for (std::size_t k = 0; k + 1 < a.math.size(); ++k) {
                std::string unused;
                // Each earlier entry passed ParseDerivedLane when it was added, and the
                // dereference relies on that; every new name is compared with all the names before
                // it.
                if (ParseDerivedLane(a.math[k], unused)->name == d->name) {
                    why =
                        "--math \"" + a.math.back() + "\": the name " + d->name + " is given twice";
                    return std::nullopt;
                }
            }
        } else if (arg == "--equal" && !a.equal) {
            a.equal = true;
        } else if (arg == "--window" && hasValue && !a.window) {
            a.window = argv[++i];
            // The name is stored before it is checked so that the message can quote it;
            // RunSpectrum later dereferences WindowByName on it without a check.
            if (!WindowByName(*a.window)) {
                why = "--window \"" + *a.window + "\": one of " + std::string(WindowNames());
                return std::nullopt;
            }
        } else if (arg == "--period" && hasValue && !a.period) {
            // Seconds gives nullopt outside kMinPeriod to kMaxPeriod, which leaves period empty
            // for the test below.
            a.period = Seconds(argv[++i]);
            if (!a.period) {
                why = "--period " + std::string(argv[i]) +
                      ": seconds per record, from 1e-12 to 1e6 (5e-05 for 20 kHz)";
                return std::nullopt;
            }
        } else if (arg == "--follow" && !a.follow) {
            a.follow = true;
        } else if (arg == "--stats" && !a.stats) {
            a.stats = true;
        } else if (arg == "--json" && !a.json) {
            a.json = true;
        } else if (!arg.empty() && arg[0] != '-' && a.file.empty()) {
            a.file = arg;
        } else {
            why = "\"" + arg + "\" is not expected here";
            return std::nullopt;
        }
    }
    // modes counts the commands that exclude each other; --xy is not one of them, since it refines
    // --png.
    const bool spectrum = a.spectrumLane >= 0, step = a.stepLane >= 0, xy = a.xLane >= 0;
    const int modes =
        (a.png ? 1 : 0) + (a.exportTo ? 1 : 0) + (a.stats ? 1 : 0) + a.follow + spectrum + step;
    // The checks run in this order and only the first failure is reported. With no arguments at
    // all (argc 1), no rule fires and an Arguments with an empty file comes back.
    if (a.file.empty() && argc > 1)
        why = "no FILE";
    else if (modes > 1)
        why = "--png, --follow, --stats, --export, --spectrum and --step go alone";
    else if (a.sized && !a.png)
        why = "--size goes with --png";
    else if (xy && !a.png)
        why = "--xy goes with --png";
    else if (a.equal && !xy)
        why = "--equal goes with --xy";
    else if (a.ranged && !a.stats && !a.exportTo && !spectrum && !step && !xy)
        why = "--range goes with --stats, --export, --spectrum, --step or --xy";
    else if (a.json && !a.stats && !spectrum && !step)
        why = "--json goes with --stats, --spectrum or --step";
    else if (a.window && !spectrum)
        why = "--window goes with --spectrum";
    else if (a.period && !spectrum && !step && a.math.empty())
        why = "--period goes with --spectrum, --step or --math";
    return why.empty() ? std::optional<Arguments>(a) : std::nullopt;
}

}  // namespace scanview
