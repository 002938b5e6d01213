/*
 * Reads the board description file from the board library's folder and parses its lines into a
 * BoardDescription. ReadBoardDescriptionBeside builds the path and reads at most one byte over 64
 * KiB. It hands the text to ParseBoardDescription, whose first problem, given with its line
 * number, lands in the file record. UnseenKeys lists what the description leaves undeclared, and
 * UnseenText turns that same list into one sentence.
 */
#include "device/boarddescription.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "platform/asciitext.h"

namespace {

// A description is a few lines; anything larger is not one.
constexpr std::size_t kMaxDescriptionBytes = 64 * 1024;

// Stripping '\r' lets files with CRLF line endings parse.
std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

std::string Folded(std::string s) {
    for (char& c : s) c = ascii::FoldCase(c);
    return s;
}

// Decimal, or hexadecimal after 0x.
std::optional<uint64_t> Number(const std::string& s) {
    // Only text longer than "0x" is read as hexadecimal; e.g. "0x1F" gives 31.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        return ascii::ParseDigits(std::string_view(s).substr(2), 16);
    return ascii::ParseDigits(s, 10);
}

// Bits of a 32-bit status word, at least one.
std::optional<int32_t> Bits(const std::string& s) {
    const std::optional<uint64_t> v = Number(s);
    // Zero and values over 32 bits are refused. 0xFFFFFFFF is kept as the bit pattern -1.
    if (!v || *v == 0 || *v > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<int32_t>(static_cast<uint32_t>(*v));
}

std::optional<bool> YesNo(const std::string& s) {
    const std::string v = Folded(s);
    // The match is case-insensitive, e.g. "YES" or "True".
    if (v == "yes" || v == "true" || v == "1") return true;
    if (v == "no" || v == "false" || v == "0") return false;
    return std::nullopt;
}

}  // namespace

std::optional<BoardDescription> ParseBoardDescription(const std::string& text,
                                                      std::string& problem) {
    BoardDescription d;
    std::set<std::string> seen;
    int lineNo = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        // A last line without '\n' is still read. A trailing '\n' moves at to the end, so no extra
        // empty line follows.
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        ++lineNo;
        const auto fail = [&](const std::string& why) {
            problem = "line " + std::to_string(lineNo) + ": " + why;
            return std::nullopt;
        };
        // The NUL check comes before '#' is stripped, so a NUL is refused even inside a comment.
        if (line.find('\0') != std::string::npos) return fail("a NUL byte");
        // '#' starts a comment anywhere on a line, so no value can contain one.
        if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        line = Trim(line);
        if (line.empty()) continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos) return fail("no '='");
        // Keys are folded to one case, so "SpoolOverflowBits" and "spooloverflowbits" are the same
        // key and count as a duplicate.
        const std::string key = Folded(Trim(line.substr(0, eq)));
        const std::string value = Trim(line.substr(eq + 1));
        if (!seen.insert(key).second) return fail("'" + ascii::Printable(key) + "' given twice");
        if (key == "spooloverflowbits") {
            d.spoolOverflowBits = Bits(value);
            if (!d.spoolOverflowBits) return fail("SpoolOverflowBits needs nonzero status bits");
        } else if (key == "recordswaitingbits") {
            d.recordsWaitingBits = Bits(value);
            if (!d.recordsWaitingBits) return fail("RecordsWaitingBits needs nonzero status bits");
        } else if (key == "leadcountswaiting") {
            const std::optional<bool> v = YesNo(value);
            if (!v) return fail("LeadCountsWaiting needs yes or no");
            d.leadCountsWaiting = *v;
        } else if (key == "countercolumn") {
            // "none" leaves counterColumn unset, yet the key still counts as given, so a second
            // CounterColumn line is refused.
            if (Folded(value) == "none") continue;
            const std::optional<uint64_t> v = Number(value);
            if (!v || *v < 1 || *v > 7) return fail("CounterColumn needs a column 1 to 7 or none");
            d.counterColumn = static_cast<int>(*v);
        } else {
            return fail("unknown key '" + ascii::Printable(key) + "'");
        }
    }
    // An empty or comment-only text gives a description with nothing set.
    return d;
}

BoardDescriptionFile ReadBoardDescriptionBeside(const std::string& libraryPath) {
    BoardDescriptionFile f;
    const auto slash = libraryPath.rfind('/');
    // "lib/board.so" gives "lib/" plus the name. A path without a slash gives the bare name, which
    // is opened relative to the current directory.
    f.path = (slash == std::string::npos ? std::string() : libraryPath.substr(0, slash + 1)) +
             kBoardDescriptionName;
    std::ifstream in(f.path, std::ios::binary);
    if (!in) {
        // None there is the ordinary case of a board that ships none; anything else is said.
        if (errno != ENOENT) f.problem = std::strerror(errno);
        return f;
    }
    std::string text;
    // One byte over the limit is requested, so a gcount of 65537 shows the file is oversized.
    text.resize(kMaxDescriptionBytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Only bad() is an error: a short file sets eof and fail, which is the expected outcome here.
    if (in.bad()) {
        f.problem = "cannot be read";
        return f;
    }
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxDescriptionBytes) {
        f.problem = "larger than 64 KiB";
        return f;
    }
    // A parse failure leaves description empty and problem set.
    f.description = ParseBoardDescription(text, f.problem);
    return f;
}

std::vector<std::string> UnseenKeys(const std::optional<BoardDescription>& d) {
    std::vector<std::string> keys;
    if (!d || !d->spoolOverflowBits) keys.push_back("spoolOverflow");
    if (!d || !d->counterColumn) keys.push_back("counterGaps");
    // Waiting records count as seen when status bits are declared or LeadCountsWaiting is yes; an
    // explicit no without bits leaves them unseen.
    if (!d || (!d->recordsWaitingBits && !d->leadCountsWaiting)) keys.push_back("recordsWaiting");
    return keys;
}

std::string UnseenText(const std::optional<BoardDescription>& d) {
    std::vector<std::string> unseen;
    for (const std::string& key : UnseenKeys(d)) {
        if (key == "spoolOverflow")
            unseen.push_back("records the board's spool dropped");
        else if (key == "counterGaps")
            unseen.push_back("records the board counted but never filled (gaps and repeats)");
        else
            unseen.push_back(
                "records still waiting in the board beyond the last pull that brought any");
    }
    std::string text;
    for (std::size_t i = 0; i < unseen.size(); ++i) {
        // Three items give "a, b and c", and two give "a and b".
        if (i > 0) text += i + 1 == unseen.size() ? " and " : ", ";
        text += unseen[i];
    }
    // With nothing unseen the result is empty, not "cannot see ".
    return text.empty() ? text : "cannot see " + text;
}
