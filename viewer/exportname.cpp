// Apart from the exports themselves, so that the command line builds without them.
#include "viewer/recordexport.h"

bool IsExportName(const std::string& path) {
    for (const std::string tail : {".csv", ".h5"})
        if (path.size() > tail.size() &&
            path.compare(path.size() - tail.size(), tail.size(), tail) == 0)
            return true;
    return false;
}
