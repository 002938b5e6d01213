/*
 * Builds the closing summary of a run as one JSON object by plain string concatenation.
 * JsonSummary writes its keys in a fixed order: the command key is written by hand, and every
 * later key goes through Field, which puts the comma in front. A clear-users run stops after the
 * error fields and adds only its result, while a single run adds its read-time keys at the end.
 * Doubles go through JsonNumber, absent optionals become null, and facts the board's description
 * does not declare become "unknown". IsoUtc separately turns a millisecond wall-clock time into
 * ISO 8601 UTC text.
 */
#include "cli/summary.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/jsontext.h"

// Non-finite values become JSON strings, because JSON has no number for them; finite values come
// out as bare numbers, e.g. 0.1 as 0.1 and 1e21 as 1e+21.
std::string JsonNumber(double value) {
    if (std::isnan(value)) return "\"nan\"";
    if (std::isinf(value)) return value > 0 ? "\"inf\"" : "\"-inf\"";
    // Shortest text that reads back as the same double; to_chars ignores the locale.
    char text[64];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    // A failed conversion is written as "nan" rather than returning unfilled text.
    if (ec != std::errc()) return "\"nan\"";
    return std::string(text, end);
}

namespace {

// The leading comma means Field can never write an object's first key. The name is not escaped, so
// only literal names without quotes or backslashes may be passed; e.g. Field("exitCode", "0")
// gives ,"exitCode":0.
std::string Field(const char* name, const std::string& json) {
    return std::string(",\"") + name + "\":" + json;
}

std::string Integer(int64_t v) {
    return std::to_string(v);
}

std::string Optional(const std::optional<double>& v) {
    return v ? JsonNumber(*v) : "null";
}

// The value is reinterpreted as unsigned so all 32 bits show, e.g. -1 as "FFFFFFFF" and 26 as
// "0000001A". It is quoted as a JSON string.
std::string Hex8Json(const std::optional<int32_t>& v) {
    if (!v) return "null";
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(static_cast<uint32_t>(*v)));
    return JsonString(text);
}

// The count comes from LostAtFile(), and the per-reason list beside it comes from lostAtFile. The
// lossless flag passed in is repeated inside the ledger object.
std::string LedgerJson(const RecordLedger& l, bool lossless) {
    std::string out = "{\"delivered\":" + Integer(l.delivered);
    out += Field("logged", Integer(l.logged));
    out += Field("lostAtFile", Integer(l.LostAtFile()));
    std::string reasons = "[";
    for (const RecordLedger::Loss& loss : l.lostAtFile) {
        // More than "[" in the text means an entry is already there, so every entry but the first
        // gets a comma.
        if (reasons.size() > 1) reasons += ",";
        reasons += "{\"reason\":" + JsonString(loss.reason) +
                   ",\"records\":" + Integer(loss.records) + "}";
    }
    out += Field("lostByReason", reasons + "]");
    out += Field("refusedPulls", Integer(l.refusedPulls));
    out += Field("refusedBytes", Integer(l.refusedBytes));
    out += Field("droppedBytes", Integer(l.droppedBytes));
    out += Field("partialBytes", Integer(l.partialBytes));
    out += Field("drained", Integer(l.drained));
    out += Field("drainCut", l.drainCut ? "true" : "false");
    out += Field("drainFailed", l.drainFailed ? Integer(*l.drainFailed) : "null");
    // What the board's description does not declare is not guessed.
    const std::optional<bool> overflowed = l.SpoolOverflowed();
    // This field has three values: true, false, or "unknown" when the description declares no
    // overflow bits.
    out += Field("spoolOverflowed", !overflowed ? "\"unknown\"" : *overflowed ? "true" : "false");
    // Without a counter, gaps and repeats are both "unknown" rather than 0.
    out += Field("counterGaps", l.counter ? Integer(l.counter->gaps) : "\"unknown\"");
    out += Field("counterRepeats", l.counter ? Integer(l.counter->repeats) : "\"unknown\"");
    out += Field("lossless", lossless ? "true" : "false");
    return out + "}";
}

}  // namespace

std::string JsonSummary(const RunSummary& s) {
    std::string out = "{\"command\":" + JsonString(s.command);
    out += Field("version", JsonString(s.version));
    out += Field("exitCode", Integer(s.exitCode));
    out += Field("connected", s.connected ? "true" : "false");
    // An empty error means no failure and is written as null.
    out += Field("error", s.error.empty() ? "null" : JsonString(s.error));
    out += Field("errorCode", s.errorCode ? Integer(*s.errorCode) : "null");
    // A clear-users summary ends here with only the result, so none of the recording keys below
    // appear.
    if (s.command == "clear-users") {
        out += Field("result", Hex8Json(s.clearUsersResult));
        return out + "}";
    }
    out += Field("log", JsonString(s.logPath));
    out += Field("start", s.start.empty() ? "null" : JsonString(s.start));
    out += Field("end", s.end.empty() ? "null" : JsonString(s.end));
    out += Field("elapsedSeconds", JsonNumber(s.elapsedSeconds));
    // The rate uses delivered records, not scanned or logged ones; e.g. 500 delivered over 2.0 s
    // gives 250. A zero elapsed time gives null instead of a division by zero.
    out += Field("recordsPerSecond",
                 s.elapsedSeconds > 0
                     ? JsonNumber(static_cast<double>(s.ledger.delivered) / s.elapsedSeconds)
                     : "null");
    out += Field("recordsScanned", Integer(s.recordsScanned));
    out += Field("recordsLogged", Integer(s.log.recordsWritten));
    out += Field("recordsLost", Integer(s.log.recordsLost));
    out += Field("lossReason", s.log.reason.empty() ? "null" : JsonString(s.log.reason));
    out += Field("syncFailed", s.log.syncFailed ? "true" : "false");
    out += Field("lossless", s.lossless ? "true" : "false");
    out += Field("ledger", LedgerJson(s.ledger, s.lossless));
    out += Field("A1", JsonNumber(s.a1));
    out += Field("A2", JsonNumber(s.a2));
    out += Field("A3", JsonNumber(s.a3));
    out += Field("status", Hex8Json(s.status));
    out += Field("statusAfterStop", Hex8Json(s.statusAfterStop));
    out += Field("boardDescription",
                 s.boardDescription.empty() ? "null" : JsonString(s.boardDescription));
    std::string unseen = "[";
    for (const std::string& key : s.unseen)
        unseen += (unseen.size() > 1 ? "," : "") + JsonString(key);
    out += Field("unseen", unseen + "]");
    out += Field("stalls", Integer(s.stalls));
    out += Field("longestStallSeconds", JsonNumber(s.longestStallSeconds));
    // The read-time keys appear only for a single shot.
    if (s.command == "single") {
        out += Field("bytesRead", s.bytesRead ? Integer(*s.bytesRead) : "null");
        out += Field("readTimeMs", Optional(s.readTimeMs));
        out += Field("megabytesPerSecond", Optional(s.megabytesPerSecond));
        out += Field("waitCancelled", s.waitCancelled ? "true" : "false");
    }
    return out + "}";
}

// Whole seconds go through gmtime_r and the remainder becomes the milliseconds; e.g. 1500 gives
// "1970-01-01T00:00:01.500Z".
std::string IsoUtc(int64_t unixMilliseconds) {
    const std::time_t seconds = static_cast<std::time_t>(unixMilliseconds / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(unixMilliseconds % 1000));
    return text;
}
