// The reader's fast path for the writer's own lines against its general parser: any text gives
// the same lines, the same doubles bit for bit, the same error and the same cut last line
// whichever path took each line.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "logtext/lineblock.h"
#include "logtext/lineparse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const auto n = static_cast<int64_t>(size);
    LineBlock block;
    ParseLineBlock(text, 0, 0, n, n, block);

    // The oracle: every line through the general parser alone.
    std::vector<double> rows;
    std::string error;
    bool cut = false;
    int64_t lines = 0;
    double row[kDataTxtColumns];
    for (int64_t p = 0; p < n;) {
        const char* nl = static_cast<const char*>(std::memchr(text + p, '\n', size - p));
        if (!nl) {
            if (n - p <= static_cast<int64_t>(kDataTxtMaxLine) + 1)
                cut = true;
            else
                error = "longer than " + std::to_string(kDataTxtMaxLine) + " bytes";
            break;
        }
        const char* content = nl;
        if (content > text + p && content[-1] == '\r') --content;
        if (content - (text + p) > static_cast<int64_t>(kDataTxtMaxLine)) {
            error = "longer than " + std::to_string(kDataTxtMaxLine) + " bytes";
            break;
        }
        if (!ParseDataTxtLine(text + p, content, row, error)) break;
        rows.insert(rows.end(), row, row + kDataTxtColumns);
        ++lines;
        p = nl + 1 - text;
    }
    if (block.lines != lines || block.error != error || block.cut != cut) std::abort();
    if (!rows.empty() &&
        std::memcmp(block.rows.data(), rows.data(), rows.size() * sizeof(double)) != 0)
        std::abort();
    return 0;
}
