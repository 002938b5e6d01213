// The text of one "Data.Txt" line, built without the C library's printf and without any locale:
// the same bytes as "%5i" and "%.3f" in the C locale for every finite double, "+INF", "-INF",
// "+NAN", "-NAN" for the rest, two tabs between columns and CR LF at the end.
#pragma once

#include <cstdint>

#include "scan/datatxt.h"

// Digits are stored eight at a time, so a call may write up to this many bytes of scratch past
// the end that it returns.
inline constexpr int kFormatScratch = 8;

// Each writes its text at `out` (no terminating NUL) and returns the end. `out` must have room
// for kMaxFixed3Chars, kMaxInt5Chars and kMaxRecordLineChars respectively, plus kFormatScratch.
char* FormatFixed3(double value, char* out);
char* FormatInt5(int32_t value, char* out);
// `record` points at the 72 packed bytes of one record; only its bytes 0 to 67 are read.
char* FormatRecordLine(const unsigned char* record, char* out);
