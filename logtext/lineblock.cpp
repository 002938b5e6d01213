#include "logtext/lineblock.h"

#include <cstring>

#include "logtext/lineparse.h"

namespace {

// Bytes the writer's own line takes at most as the fast path reads it: "%5i" (4 blanks, a sign,
// 10 digits), six "\t\t" with a sign, 12 integer digits and ".ddd", and CR LF.
constexpr std::size_t kFastLineReach = 15 + 6 * (2 + 1 + 12 + 4) + 2;
static_assert(kFastLineReach <= kDataTxtMaxLine + 2);

// The writer's own line ("%5i", six "\t\t%.3f", CR LF or LF) with none of the general parser's
// checks: the start of the next line, or nullptr for anything else, which the general parser
// then takes. The caller guarantees kFastLineReach readable bytes. The digits as an integer and
// 1000 are exact doubles, so one division gives the correctly rounded value, as from_chars does.
inline const char* ParseWriterLine(const char* q, double* row) {
    for (int blanks = 0; blanks < 4 && *q == ' '; ++blanks) ++q;
    bool negative = *q == '-';
    q += negative;
    uint64_t v = 0;
    const char* digits = q;
    unsigned d;
    while ((d = static_cast<unsigned char>(*q) - '0') <= 9 && q - digits < 10) {
        v = v * 10 + d;
        ++q;
    }
    if (q == digits) return nullptr;
    row[0] = negative ? -static_cast<double>(v) : static_cast<double>(v);
    for (int c = 1; c < kDataTxtColumns; ++c) {
        if (q[0] != '\t' || q[1] != '\t') return nullptr;
        q += 2;
        negative = *q == '-';
        q += negative;
        v = 0;
        digits = q;
        while ((d = static_cast<unsigned char>(*q) - '0') <= 9 && q - digits < 12) {
            v = v * 10 + d;
            ++q;
        }
        const unsigned a = static_cast<unsigned char>(q[1]) - '0';
        const unsigned b = static_cast<unsigned char>(q[2]) - '0';
        const unsigned e = static_cast<unsigned char>(q[3]) - '0';
        if (q == digits || *q != '.' || a > 9 || b > 9 || e > 9) return nullptr;
        q += 4;
        const double x = static_cast<double>(v * 1000 + a * 100 + b * 10 + e) / 1000.0;
        row[c] = negative ? -x : x;
    }
    q += *q == '\r';
    return *q == '\n' ? q + 1 : nullptr;
}

}  // namespace

void ParseLineBlock(const char* text, int64_t base, int64_t begin, int64_t stop, int64_t size,
                    LineBlock& out) {
    out.offset = base + begin;
    out.lines = 0;
    out.error.clear();
    out.cut = false;
    // Room for lines of the writer's shortest ("%5i", six "\t\t%.3f", CR LF); more on demand.
    constexpr int64_t kShortestLine = 5 + 6 * 7 + 2;
    const auto expected = static_cast<std::size_t>((stop - begin) / kShortestLine + 1);
    if (out.rows.size() < expected * kDataTxtColumns) out.rows.resize(expected * kDataTxtColumns);
    const char* p = text + begin;
    const char* last = text + stop;
    const char* end = text + size;
    while (p < last) {
        if (static_cast<std::size_t>(out.lines + 1) * kDataTxtColumns > out.rows.size())
            out.rows.resize(out.rows.size() * 2);
        double* row = out.rows.data() + out.lines * kDataTxtColumns;
        if (static_cast<std::size_t>(end - p) >= kFastLineReach) {
            if (const char* next = ParseWriterLine(p, row)) {
                ++out.lines;
                p = next;
                continue;
            }
        }
        const auto room = static_cast<std::size_t>(end - p);
        const std::size_t reach = room < kDataTxtMaxLine + 2 ? room : kDataTxtMaxLine + 2;
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', reach));
        if (!nl) {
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
    out.end = base + (p - text);
}

int ByteOrderMark(const char* text, int64_t size) {
    return size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
}
