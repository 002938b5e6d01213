#include "logtext/lineparse.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The log's own numbers ("%5i", "%.3f") in one pass: a sign, at most 15 digits and a decimal
// point, up to a blank or the line's end. The digits as an integer and the power of ten are both
// exact doubles, so one division rounds correctly: the same double from_chars gives. Returns
// the end of the number, or nullptr for anything else.
const char* ParsePlainDecimal(const char* p, const char* end, double& out) {
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    uint64_t mantissa = 0;
    const char* first = p;
    unsigned d;
    while (p < end && (d = static_cast<unsigned char>(*p) - '0') <= 9) {
        mantissa = mantissa * 10 + d;
        ++p;
    }
    int digits = static_cast<int>(p - first);
    int fraction = 0;
    if (p < end && *p == '.') {
        const char* point = ++p;
        while (p < end && (d = static_cast<unsigned char>(*p) - '0') <= 9) {
            mantissa = mantissa * 10 + d;
            ++p;
        }
        fraction = static_cast<int>(p - point);
        digits += fraction;
    }
    if (digits == 0 || digits > 15 || (p < end && !IsBlank(*p))) return nullptr;
    const double v = static_cast<double>(mantissa) / kPow10[fraction];
    out = negative ? -v : v;
    return p;
}

// Whether a number out of the doubles' range is too small rather than too large: whether the
// power of ten of its first significant digit, from where that digit stands and the exponent,
// is negative ("1000...0e-10" with 400 zeros is too large).
bool Tiny(const char* p, const char* end) {
    const char* e = std::find_if(p, end, [](char c) { return c == 'e' || c == 'E'; });
    const char* point = std::find(p, e, '.');
    const char* first = std::find_if(p, e, [](char c) { return c >= '1' && c <= '9'; });
    int64_t power = first < point ? point - first - 1 : -(first - point);
    if (e != end) {
        const char* q = e + 1;
        const bool negative = q < end && *q == '-';
        if (q < end && (*q == '-' || *q == '+')) ++q;
        int64_t exponent = 0;  // held below a billion: far past any line's digits
        for (; q < end && *q >= '0' && *q <= '9'; ++q)
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (*q - '0');
        power += negative ? -exponent : exponent;
    }
    return power < 0;
}

}  // namespace

bool ParseDataTxtLine(const char* p, const char* end, double* row, std::string& why) {
    int column = 0;
    for (;;) {
        while (p < end && IsBlank(*p)) ++p;
        if (p == end) break;
        if (column == kDataTxtColumns) {
            why = "more than " + std::to_string(kDataTxtColumns) + " columns";
            return false;
        }
        const char* token = p;
        if (const char* next = ParsePlainDecimal(token, end, row[column])) {
            p = next;
            ++column;
            continue;
        }
        while (p < end && !IsBlank(*p)) ++p;
        // The log writes "+INF" and "+NAN"; from_chars takes no leading plus.
        const char* from = token + (*token == '+' && p - token > 1 && token[1] != '-' ? 1 : 0);
        double v = 0;
        const auto r = std::from_chars(from, p, v);
        if (r.ec != std::errc() || r.ptr != p) {
            if (r.ec == std::errc::result_out_of_range && r.ptr == p) {
                v = Tiny(from, p) ? 0.0 : HUGE_VAL;  // beyond the doubles either way
                if (*token == '-') v = -v;
            } else {
                why = "column " + std::to_string(column + 1) + " is not a number: \"" +
                      std::string(token, std::min<std::size_t>(p - token, 40)) + "\"";
                return false;
            }
        }
        row[column++] = v;
    }
    if (column != kDataTxtColumns) {
        why = std::to_string(column) + " columns instead of " + std::to_string(kDataTxtColumns);
        return false;
    }
    return true;
}
