// --stats: the figures of each lane, as a table or one JSON object on standard output.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "scan/datatxt.h"
#include "viewer/commands.h"
#include "viewer/lanestats.h"
#include "viewer/mathcolumns.h"
#include "viewer/say.h"
#include "viewer/streamrange.h"

int RunStats(const scanview::Arguments& a) {
    MathColumns columns;
    if (!columns.SetUp(a)) return 2;
    LaneStats stats(columns.Columns());
    int64_t from = 0, to = 0;
    // columns.Lead() receives the lines before the range, so derived lanes carry their state into
    // it; only the range's own rows reach the figures.
    const int rc = StreamRange(
        a,
        [&](const LineBlock& b, int64_t first, int64_t n) {
            stats.Add(columns.Rows(b, first, n), n);
            return true;
        },
        from, to, {}, columns.Lead());
    // Exit code 1 (a malformed line ended the lines) still prints the figures and is returned at
    // the end.
    if (rc == 2) return rc;
    const std::vector<std::string> names = columns.Names();
    const std::string out =
        a.json ? StatsJson(stats, names, a.file, from, to) : StatsTable(stats, names);
    std::fputs(out.c_str(), stdout);
    // Buffered output can fail only when flushed, e.g. on a full disk.
    if (std::fflush(stdout) != 0) {
        Say(std::string("standard output: ") + std::strerror(errno));
        return 2;
    }
    return rc;
}
