/*
 * Buffers raw scan records and turns them into the series' lanes in bulk. Records only copies each
 * batch into a fixed pending store and drains first when the batch would not fit. Drain unpacks
 * each record's plot lanes into one row per record, lets the derived lanes fill the rest of each
 * row, then appends the rows. JoinScan empties the series, the pending store and the derived
 * state, so two scans never mix.
 */
#include "plot/recordfeed.h"

#include <algorithm>
#include <array>
#include <cstring>

RecordFeed::RecordFeed(SeriesIntake series, DerivedLanes* derived)
    : series_(series),
      derived_(derived && derived->Lanes() > 0 ? derived : nullptr),
      store_(static_cast<std::size_t>(kPendingRecords) * kRecordBytes),
      decoded_(static_cast<std::size_t>(kPendingRecords) *
               static_cast<std::size_t>(series.Lanes())) {}

void RecordFeed::ScanBegins() {
    JoinScan(0);
}

void RecordFeed::JoinScan(int64_t first) {
    pending_ = 0;
    series_.Clear();
    origin_ = first;
    if (derived_) derived_->Restart();
}

void RecordFeed::Records(const unsigned char* buffer, int32_t count) {
    count = std::min(count, kScanBufferRecords);
    if (count <= 0) return;
    // The store holds eight full batches; with 7.5 batches' worth pending, a full batch drains
    // them first.
    if (pending_ + count > kPendingRecords) Drain();
    std::memcpy(store_.data() + static_cast<std::size_t>(pending_) * kRecordBytes,
                RecordAt(buffer, 0), static_cast<std::size_t>(count) * kRecordBytes);
    pending_ += count;
}

// Each record's lanes side by side, the integer column as a double, then into the series.
void RecordFeed::Drain() {
    if (pending_ == 0) return;
    const int stride = series_.Lanes();
    const unsigned char* record = store_.data();
    for (int32_t k = 0; k < pending_; ++k, record += kRecordBytes) {
        double* out = decoded_.data() + static_cast<std::ptrdiff_t>(k) * stride;
        for (const PlotLane& lane : kPlotLaneTable) {
            if (lane.isInt) {
                int32_t i;
                std::memcpy(&i, record + lane.offset, 4);
                *out++ = i;
            } else {
                std::memcpy(out++, record + lane.offset, 8);
            }
        }
    }
    if (derived_)
        derived_->Evaluate(decoded_.data(), stride, pending_, decoded_.data(), stride, kPlotLanes);
    series_.Append(decoded_.data(), pending_);
    pending_ = 0;
}
