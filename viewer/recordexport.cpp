/*
 * Picks the export format from the path's ending and hands the columns and units on to that
 * format's opener.
 */
#include "viewer/recordexport.h"

namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
    // The name must be strictly longer than the ending, so a path that is only ".csv" gets the
    // unknown-name error; matching is case-sensitive.
    return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::unique_ptr<RecordExport> OpenRecordExport(const std::string& path,
                                               const std::vector<std::string>& columns,
                                               const std::vector<std::string>& units,
                                               std::string& error) {
    if (EndsWith(path, ".csv")) return OpenCsvExport(path, columns, units, error);
    if (EndsWith(path, ".h5")) return OpenH5Export(path, columns, units, error);
    error = path + ": not a .csv or .h5 name";
    return nullptr;
}
