// The texts that scan acquisition shows. Numbers are formatted without the C library's locale:
// "." is the decimal separator and there is no digit grouping, whatever the user's settings.
#pragma once

#include <cstdint>
#include <string>

#include "scan/recordledger.h"

// The system's own texts, which the window shows and scanrec says, in one place.
inline constexpr const char* kTextResourceError = "Error at Ressource-Initialize!";
inline constexpr const char* kTextConfigRefused = "Error at Initialize of Scanner!";
inline constexpr const char* kTextRunRefused = "Error at Initialize the Scanner!";
inline constexpr const char* kTextStopRefused = "Error at Start of Scanner!";
inline constexpr const char* kTextUsingError = "Error at Using the Scanner!";
inline constexpr const char* kTextScanFailed = "Fehler beim Scan";  // a failed pull's caption
inline constexpr const char* kTextSummaryCaption = "Messergebnis";
inline constexpr const char* kTextErrorCaption = "Error";
// "Rückgabewert: -5": the library's result as the failed pull's box shows it.
std::string ResultText(int32_t code);
// "Wait for the Scanner ended by the operator!"
std::string WaitEndedText(const std::string& by);

// Eight upper-case hex digits of the 32 bits taken as unsigned: -1 is "FFFFFFFF".
std::string Hex8(int32_t value);
std::string Decimal(int64_t value);
// Fixed-point with `decimals` digits after ".", rounded as printf rounds; "+INF", "-INF",
// "+NAN", "-NAN" by the sign bit for values that are not finite, as the log writes them.
std::string Fixed(double value, int decimals);

// The stop's summary, ending in a line break; the count is 64 bits and shown in full.
std::string SummaryText(int64_t records, double a1, double a2, double a3);
// Why pulled data was neither counted nor logged: "Record Size 0: 500 Bytes dropped".
std::string DroppedText(int32_t recordSize, int64_t bytes);
// Why a read's data was neither counted nor logged: "Pull of 150000 bytes refused: more than the
// buffer holds".
std::string RefusedPullText(int32_t bytes);
// The counter's resolution in microseconds; "unbekannt" when the frequency is not positive.
std::string ResolutionText(int64_t counterFrequency);
// "Lesezeit: <ms> ms # <n> Bytes read! [Rate: <x> MB/s ]" for a read of `bytes` that took
// `counts` of a counter running at `counterFrequency`. A megabyte is 1,000,000 bytes; the rate is
// left out when the read took 1 µs or less, or when the frequency is unknown (not positive).
// `withRate` false leaves the rate out whatever the read took.
std::string ReadTimeText(int32_t bytes, int64_t counts, int64_t counterFrequency,
                         bool withRate = true);
// The scan's account of its records: "delivered 20000, logged 20000, lost 0" and, where there
// were any, the losses by reason, the refused pulls, the dropped bytes and the records drained
// at the stop.
std::string LedgerText(const RecordLedger& ledger);
// A pull of the stop's drain failed: "Scan Stop: Rückgabewert: -5 - records left in the board".
std::string DrainFailedText(int32_t code);
// The connection's failures as the window's title shows them: "Error 113 at booting!",
// "Error 5 at Initialize!".
std::string BootErrorText(int32_t code);
std::string InitErrorText(int32_t code);
