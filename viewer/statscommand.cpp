// --stats: the figures of each lane, as a table or one JSON object on standard output.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "scan/datatxt.h"
#include "viewer/commands.h"
#include "viewer/lanestats.h"
#include "viewer/say.h"
#include "viewer/streamrange.h"

namespace {

std::vector<std::string> ColumnNames() {
    std::vector<std::string> names;
    for (const DataTxtColumn& c : kDataTxtColumnTable) names.emplace_back(c.name);
    return names;
}

}  // namespace

int RunStats(const scanview::Arguments& a) {
    LaneStats stats(kDataTxtColumns);
    int64_t from = 0, to = 0;
    const int rc = StreamRange(
        a,
        [&](const LineBlock& b, int64_t first, int64_t n) {
            stats.Add(b.rows.data() + first * kDataTxtColumns, n);
            return true;
        },
        from, to);
    if (rc == 2) return rc;
    const std::string out = a.json ? StatsJson(stats, ColumnNames(), a.file, from, to)
                                   : StatsTable(stats, ColumnNames());
    std::fputs(out.c_str(), stdout);
    if (std::fflush(stdout) != 0) {
        Say(std::string("standard output: ") + std::strerror(errno));
        return 2;
    }
    return rc;
}
