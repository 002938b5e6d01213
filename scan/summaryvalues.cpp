#include "scan/summaryvalues.h"

#include <algorithm>

void SummaryValuesFeed::Batch(const RecordBatch& batch) {
    if (batch.count <= 0 || !log_.IsOpen()) return;
    // Bit for bit: the summary shows what the board sent, not a value that went through
    // arithmetic.
    const unsigned char* last =
        RecordAt(batch.buffer, std::min(batch.count, kScanBufferRecords) - 1);
    values_ = {ReadDouble(last + kOffSummaryA1), ReadDouble(last + kOffSummaryA2),
               ReadDouble(last + kOffCol4A3)};
}
