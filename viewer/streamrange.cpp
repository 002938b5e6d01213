/*
 * Opens the log, records its identity, and streams the blocks of ReadLogLines, splitting each into
 * the lines before the range (to `lead`) and those inside it (to `rows`). Only after reading does
 * it check whether the file changed and turn the outcome into an exit code.
 */
#include "viewer/streamrange.h"

#include <algorithm>
#include <string>

#include "logtext/logread.h"
#include "viewer/datatxtreader.h"
#include "viewer/say.h"
#include "viewer/sourcecheck.h"

using scanview::Arguments;

// Streams the lines of the range to `rows`; the exit code's part of reading (0, 1, 2).
int StreamRange(const Arguments& a, const RangeSink& rows, int64_t& firstLine, int64_t& lastLine,
                const BlockWork& prepare, const RangeSink& lead) {
    std::string error;
    UniqueFd fd = OpenDataTxt(
        a.file, [&] { SayWaiting(a.file); }, error);
    if (fd.Get() < 0) {
        Say(error);
        return 2;
    }
    const SourceIdentity identity = TakeIdentity(fd.Get());
    firstLine = a.from;
    // lastLine one below firstLine means no line has been handed on; the checks below rely on
    // that.
    lastLine = a.from - 1;
    bool failed = false;
    LogReadOptions o;
    o.prepare = prepare;
    const LogRead r = ReadLogLines(fd.Get(), o, [&](const LineBlock& b, int64_t before) {
        const int64_t lo = std::max(before, a.from - 1);
        if (lead && before < lo) lead(b, 0, std::min(lo, before + b.lines) - before);
        const int64_t hi = std::min(before + b.lines, a.to);
        if (lo < hi) {
            if (!rows(b, lo - before, hi - lo)) {
                failed = true;
                return false;
            }
            lastLine = hi;
        }
        return before + b.lines < a.to;
    });
    if (failed) return 2;
    // This is checked before the read error, so a changed file is never reported as a partial
    // result.
    if (const std::string changed = SourceChange(a.file, fd.Get(), identity); !changed.empty()) {
        Say(a.file + ": " + changed + "; what was read would mix two files and is not given");
        return 2;
    }
    if (!r.error.empty()) {
        Say(a.file + ": " + r.error);
        return lastLine >= firstLine ? 1 : 2;
    }
    if (r.cut && !r.stopped)
        Say(a.file + ": line " + std::to_string(r.lines + 1) +
            " has no line end yet (still being written?) and is left out");
    if (r.lines == 0 && !r.stopped) {
        Say(a.file + ": the file holds no line");
        return 2;
    }
    if (lastLine < firstLine) {
        Say(a.file + ": the file has only " + std::to_string(r.lines) + " lines");
        return 2;
    }
    if (a.ranged && lastLine < a.to)
        Say(a.file + ": the file ends at line " + std::to_string(lastLine));
    return 0;
}
