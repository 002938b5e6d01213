/*
 * Parses the lines between begin and stop of a text buffer into rows of kDataTxtColumns doubles.
 * The LineBlock records how many lines were parsed, the absolute offset where parsing ended, and
 * whether it ended on a line cut by the buffer's end or on an error. ByteOrderMark gives the
 * length of a UTF-8 mark to skip, 3 or 0.
 */
#include "viewer/lineblock.h"

#include <cstring>

#include "viewer/lineparse.h"

void ParseLineBlock(const char* text, int64_t base, int64_t begin, int64_t stop, int64_t size,
                    LineBlock& out) {
    out.offset = base + begin;
    out.lines = 0;
    out.error.clear();
    out.cut = false;
    // Room for lines of the writer's shortest ("%5i", six "\t\t%.3f", CR LF); more on demand.
    constexpr int64_t kShortestLine = 5 + 6 * 7 + 2;
    // For 4900 bytes and kShortestLine 49, room for 101 lines is reserved up front; the doubling
    // below covers blocks of shorter lines.
    const auto expected = static_cast<std::size_t>((stop - begin) / kShortestLine + 1);
    if (out.rows.size() < expected * kDataTxtColumns) out.rows.resize(expected * kDataTxtColumns);
    const char* p = text + begin;
    const char* last = text + stop;
    const char* end = text + size;
    while (p < last) {
        if (static_cast<std::size_t>(out.lines + 1) * kDataTxtColumns > out.rows.size())
            out.rows.resize(out.rows.size() * 2);
        double* row = out.rows.data() + out.lines * kDataTxtColumns;
        const auto room = static_cast<std::size_t>(end - p);
        // The newline search reaches at most kDataTxtMaxLine + 2 bytes, a line at the limit plus
        // CR LF, and may run past stop up to size so the last line begun can finish.
        const std::size_t reach = room < kDataTxtMaxLine + 2 ? room : kDataTxtMaxLine + 2;
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', reach));
        if (!nl) {
            // When the search reached the buffer's end and the rest could still be a line within
            // the limit, the line is marked cut and left for the next read; otherwise it is too
            // long.
            if (reach == room && room <= kDataTxtMaxLine + 1) {
                out.cut = true;
            } else {
                out.error = "longer than " + std::to_string(kDataTxtMaxLine) + " bytes";
            }
            break;
        }
        const char* content = nl;
        if (content > p && content[-1] == '\r') --content;
        if (static_cast<std::size_t>(content - p) > kDataTxtMaxLine) {
            out.error = "longer than " + std::to_string(kDataTxtMaxLine) + " bytes";
            break;
        }
        if (!ParseDataTxtLine(p, content, row, out.error)) break;
        ++out.lines;
        p = nl + 1;
    }
    // end is where the next parse starts: after the last whole line, or at the line that was cut
    // or failed.
    out.end = base + (p - text);
}

int ByteOrderMark(const char* text, int64_t size) {
    return size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
}
