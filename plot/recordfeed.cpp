#include "plot/recordfeed.h"

#include <algorithm>
#include <array>
#include <cstring>

RecordFeed::RecordFeed(ScanSeries& series)
    : series_(series), store_(static_cast<std::size_t>(kPendingRecords) * kRecordBytes) {}

void RecordFeed::ScanBegins() {
    JoinScan(0);
}

void RecordFeed::JoinScan(int64_t first) {
    pending_ = 0;
    series_.Clear();
    origin_ = first;
    ++generation_;
}

void RecordFeed::Records(const unsigned char* buffer, int32_t count) {
    count = std::min(count, kScanBufferRecords);
    if (count <= 0) return;
    if (pending_ + count > kPendingRecords) Drain();
    std::memcpy(store_.data() + static_cast<std::size_t>(pending_) * kRecordBytes,
                RecordAt(buffer, 0), static_cast<std::size_t>(count) * kRecordBytes);
    pending_ += count;
}

void RecordFeed::Drain() {
    static constexpr auto kOffsets = [] {
        std::array<int, kRecordLanes> offsets{};
        for (std::size_t i = 0; i < offsets.size(); ++i) offsets[i] = kRecordLaneTable[i].offset;
        return offsets;
    }();
    if (pending_ == 0) return;
    series_.AppendPacked(store_.data(), kRecordBytes, kOffsets.data(), pending_);
    pending_ = 0;
}
