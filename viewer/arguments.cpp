#include "viewer/arguments.h"

#include <cstdio>

#include "viewer/recordexport.h"

namespace scanview {

const char* const kUsage =
    "usage: scanview [FILE [--follow]]\n"
    "       scanview FILE --png OUT.png [--size WxH]\n"
    "       scanview FILE --stats [--range FROM:TO] [--json]\n"
    "       scanview FILE --export OUT.csv|OUT.h5 [--range FROM:TO]\n";

namespace {

bool ParseRange(const char* text, Arguments& a) {
    long long from = 0, to = 0;
    char tail = 0;
    if (std::sscanf(text, "%lld:%lld%c", &from, &to, &tail) != 2 || from < 1 || to < from)
        return false;
    a.from = from;
    a.to = to;
    return true;
}

}  // namespace

std::optional<Arguments> Parse(int argc, char** argv, std::string& why) {
    Arguments a;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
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
            int w = 0, h = 0;
            char tail = 0;
            const char* text = argv[++i];
            if (std::sscanf(text, "%dx%d%c", &w, &h, &tail) != 2 || w < kMinWidth ||
                h < kMinHeight || w > kMaxSide || h > kMaxSide) {
                why = "--size " + std::string(text) + ": from " + std::to_string(kMinWidth) + "x" +
                      std::to_string(kMinHeight) + " to " + std::to_string(kMaxSide) + "x" +
                      std::to_string(kMaxSide);
                return std::nullopt;
            }
            a.width = w;
            a.height = h;
            a.sized = true;
        } else if (arg == "--range" && hasValue && !a.ranged) {
            if (!ParseRange(argv[++i], a)) {
                why =
                    "--range " + std::string(argv[i]) + ": FROM:TO, line numbers, 1 <= FROM <= TO";
                return std::nullopt;
            }
            a.ranged = true;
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
    const int modes = (a.png ? 1 : 0) + (a.exportTo ? 1 : 0) + (a.stats ? 1 : 0) + a.follow;
    if (a.file.empty() && argc > 1)
        why = "no FILE";
    else if (modes > 1)
        why = "--png, --follow, --stats and --export go alone";
    else if (a.sized && !a.png)
        why = "--size goes with --png";
    else if (a.ranged && !a.stats && !a.exportTo)
        why = "--range goes with --stats or --export";
    else if (a.json && !a.stats)
        why = "--json goes with --stats";
    return why.empty() ? std::optional<Arguments>(a) : std::nullopt;
}

}  // namespace scanview
