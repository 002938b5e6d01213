/*
 * Formats the scan's numbers and messages as std::string: Decimal and Fixed build on std::to_chars
 * and Hex8 on snprintf, and each message builder joins fixed wording with those helpers.
 * LedgerText walks a RecordLedger and adds a clause only for each kind of loss that occurred. None
 * of the functions keeps state between calls, so they can be called in any order.
 */
#include "scan/scantexts.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

std::string Hex8(int32_t value) {
    char text[16];
    // Going through uint32_t makes a negative value print as its 32 bits, so -1 gives FFFFFFFF.
    // Eight digits and the terminator fit in 16 chars.
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(static_cast<uint32_t>(value)));
    return text;
}

std::string Decimal(int64_t value) {
    std::array<char, 24> text;
    // 24 chars hold any int64_t, the longest being INT64_MIN at 20 chars, so the conversion cannot
    // run out of room and ec goes unchecked.
    auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), end);
}

std::string Fixed(double value, int decimals) {
    // Non-finite values get their own spelling with an explicit sign: negative infinity gives
    // "-INF", and a NaN with its sign bit clear gives "+NAN".
    if (!std::isfinite(value)) {
        const char* sign = std::signbit(value) ? "-" : "+";
        return std::string(sign) + (std::isinf(value) ? "INF" : "NAN");
    }
    // DBL_MAX has 309 integer digits.
    std::array<char, 400> text;
    // When `decimals` is large enough to push the text past 400 chars, to_chars reports an error
    // and the caller gets "?".
    auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), value,
                                   std::chars_format::fixed, decimals);
    if (ec != std::errc()) return "?";
    return std::string(text.data(), end);
}

std::string SummaryText(int64_t records, double a1, double a2, double a3) {
    // SummaryText(20000, 1.5, 0, -2) gives "20000 Messungen: DP: A1 = 1.500000 A2 = 0.000000 A3 =
    // -2.000000" and a line break.
    return Decimal(records) + " Messungen: DP: A1 = " + Fixed(a1, 6) + " A2 = " + Fixed(a2, 6) +
           " A3 = " + Fixed(a3, 6) + "\n";
}

std::string DroppedText(int32_t recordSize, int64_t bytes) {
    return "Record Size " + Decimal(recordSize) + ": " + Decimal(bytes) + " Bytes dropped";
}

std::string RefusedPullText(int32_t bytes) {
    return "Pull of " + Decimal(bytes) + " bytes refused: more than the buffer holds";
}

std::string ResolutionText(int64_t counterFrequency) {
    if (counterFrequency <= 0) return "TimerAuflösung: unbekannt";
    // Microseconds per counter tick: a frequency of 10,000,000 gives 1000000 / 10000000 = 0.1,
    // shown as "0.100 µs".
    return "TimerAuflösung: " + Fixed(1000000.0 / static_cast<double>(counterFrequency), 3) + " µs";
}

std::string ReadTimeText(int32_t bytes, int64_t counts, int64_t counterFrequency, bool withRate) {
    std::string throughput = Decimal(bytes) + " Bytes read! ";
    if (counterFrequency <= 0) return "Lesezeit: unbekannt # " + throughput;

    // Example: 144000 bytes in 3,000,000 counts at 10,000,000 Hz is 0.3 s. The rate is 0.144 / 0.3
    // = 0.48, shown as "0.5 MB/s", and the time is 300 ms.
    double seconds = static_cast<double>(counts) / static_cast<double>(counterFrequency);
    if (withRate && seconds > 1e-6)
        throughput += "Rate: " + Fixed(bytes * 1e-6 / seconds, 1) + " MB/s ";

    // Truncated toward zero; a counter that jumped absurdly far must not overflow the integer.
    double ms = std::trunc(seconds * 1000.0);
    // Keeps the double inside int64_t's range (about 9.22e18) before the cast.
    constexpr double kLimit = 9.0e18;
    int64_t wholeMs = ms >= kLimit    ? static_cast<int64_t>(kLimit)
                      : ms <= -kLimit ? -static_cast<int64_t>(kLimit)
                                      : static_cast<int64_t>(ms);
    return "Lesezeit: " + Decimal(wholeMs) + " ms # " + throughput;
}

std::string LedgerText(const RecordLedger& l) {
    std::string text = "delivered " + Decimal(l.delivered) + ", logged " + Decimal(l.logged) +
                       ", lost at the file " + Decimal(l.LostAtFile());
    // Each recorded loss adds " (<records>: <reason>)" in the ledger's order.
    for (const RecordLedger::Loss& loss : l.lostAtFile)
        text += " (" + Decimal(loss.records) + ": " + loss.reason + ")";
    if (l.refusedPulls > 0)
        text += ", refused pulls " + Decimal(l.refusedPulls) + " (" + Decimal(l.refusedBytes) +
                " bytes)";
    if (l.droppedBytes > 0) text += ", dropped " + Decimal(l.droppedBytes) + " bytes";
    if (l.partialBytes > 0)
        text += ", dropped " + Decimal(l.partialBytes) + " bytes of records cut short";
    if (l.drained > 0) text += ", drained at the stop " + Decimal(l.drained);
    if (l.drainCut) text += ", records left in the board (the drain reached its limit)";
    if (l.drainFailed)
        text += ", the stop's drain failed (" + Decimal(*l.drainFailed) +
                "): records left in the board";
    // The counter figures appear only when the ledger carries a counter, and only when they are
    // non-zero.
    if (l.counter && l.counter->gaps > 0)
        text += ", " + Decimal(l.counter->gaps) + " records missing in the record counter";
    if (l.counter && l.counter->repeats > 0)
        text += ", " + Decimal(l.counter->repeats) + " records whose counter did not move on";
    if (l.SpoolOverflowed() == true)
        text += ", the recorder's spool overflowed (status bits " + Hex8(l.statusBits) +
                "): records dropped before they were pulled";
    return text;
}

std::string DrainFailedText(int32_t code) {
    // Reuses ResultText, so code -5 reads "Scan Stop: Rückgabewert: -5 - records left in the
    // board".
    return "Scan Stop: " + ResultText(code) + " - records left in the board";
}

std::string ResultText(int32_t code) {
    return "Rückgabewert: " + Decimal(code);
}

std::string WaitEndedText(const std::string& by) {
    return "Wait for the Scanner ended by " + by + "!";
}

std::string BootErrorText(int32_t code) {
    return "Error " + Decimal(code) + " at booting!";
}

std::string InitErrorText(int32_t code) {
    return "Error " + Decimal(code) + " at Initialize!";
}
