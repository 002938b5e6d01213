// The recorder's data as the board library delivers it: a 4-byte lead, then packed 72-byte
// little-endian records whose doubles sit at unaligned offsets.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>

inline constexpr int32_t kRecordBytes = 72;
inline constexpr int32_t kLeadBytes = 4;
inline constexpr int32_t kScanBufferRecords = 2010;
inline constexpr int32_t kScanBufferBytes = kScanBufferRecords * kRecordBytes;  // 144,720
// The single shot's record limit, and the records a tick asks for.
inline constexpr int32_t kScanRecordLimit = 2000;
inline constexpr int32_t kTickPullBytes = kScanRecordLimit * kRecordBytes;  // 144,000
inline constexpr int32_t kSingleShotPullBytes = kScanBufferBytes;

// Field offsets within one record. kOffSummaryA1 and kOffSummaryA2 hold the values only the
// stop's summary shows (as A1 and A2); column 4 of the log is also the summary's A3.
inline constexpr int kOffInt = 0;
inline constexpr int kOffCol2 = 4;
inline constexpr int kOffSummaryA1 = 12;
inline constexpr int kOffCol3 = 20;
inline constexpr int kOffSummaryA2 = 28;
inline constexpr int kOffCol5 = 36;
inline constexpr int kOffCol4A3 = 44;
inline constexpr int kOffCol7 = 52;
inline constexpr int kOffCol6 = 60;

// Record k starts at buffer byte 4 + 72k.
inline const unsigned char* RecordAt(const unsigned char* buffer, int32_t k) {
    return buffer + kLeadBytes + static_cast<std::size_t>(k) * kRecordBytes;
}

// Records held by a buffer read that returned `bytes`: the lead counts in n, the remainder is
// dropped, and a result of 0 or less holds none. Up to the buffer's 144,720 bytes every record
// lies inside it, also when the read returned more than was asked for. A result above that comes
// from a library that wrote, or claims to have written, past the buffer: none of it is trusted,
// and the read is refused (nullopt).
inline std::optional<int32_t> RecordsInRead(int32_t bytes) {
    if (bytes > kScanBufferBytes) return std::nullopt;
    return bytes > 0 ? bytes / kRecordBytes : 0;
}

inline int32_t ReadInt32(const unsigned char* p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline double ReadDouble(const unsigned char* p) {
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

static_assert(sizeof(double) == 8 && sizeof(int32_t) == 4);
