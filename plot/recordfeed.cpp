#include "plot/recordfeed.h"

#include <algorithm>

void RecordFeed::ScanBegins() {
    series_.Clear();
    ++generation_;
}

void RecordFeed::Records(const unsigned char* buffer, int32_t count) {
    count = std::min(count, kScanBufferRecords);
    if (count <= 0) return;
    double* row = rows_.data();
    for (int32_t k = 0; k < count; ++k) {
        const unsigned char* record = RecordAt(buffer, k);
        for (const RecordLane& lane : kRecordLaneTable) *row++ = ReadDouble(record + lane.offset);
    }
    series_.Append(rows_.data(), count);
}
