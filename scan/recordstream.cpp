/*
 * Fans one scan's begin, batches and end out to each subscriber in the order they subscribed,
 * keeping the current scan's begin and its published record count so that a late subscriber gets a
 * begin stamped with where it joined. Batches and ends outside a scan are dropped.
 */
#include "scan/recordstream.h"

#include <algorithm>

void RecordStream::Subscribe(RecordSubscriber& subscriber) {
    if (std::find(subscribers_.begin(), subscribers_.end(), &subscriber) != subscribers_.end())
        return;
    subscribers_.push_back(&subscriber);
    if (current_) {
        ScanBegin late = *current_;
        // For example, a subscriber joining after 150 published records gets joinedAt 150,
        // matching its first batch's `first`.
        late.joinedAt = published_;
        subscriber.Begin(late);
    }
}

void RecordStream::Unsubscribe(RecordSubscriber& subscriber) {
    subscribers_.erase(std::remove(subscribers_.begin(), subscribers_.end(), &subscriber),
                       subscribers_.end());
}

void RecordStream::PublishBegin(const ScanBegin& begin) {
    current_ = begin;
    current_->joinedAt = 0;
    published_ = 0;
    for (RecordSubscriber* s : subscribers_) s->Begin(*current_);
}

void RecordStream::PublishBatch(const unsigned char* buffer, int32_t count) {
    if (!current_ || count <= 0) return;
    const RecordBatch batch{buffer, count, published_};
    // `first` is taken before the count grows: batches of 100 then 50 carry first 0 and 100.
    published_ += count;
    for (RecordSubscriber* s : subscribers_) s->Batch(batch);
}

void RecordStream::PublishEnd(const RecordLedger& ledger) {
    if (!current_) return;
    // Reset before notifying, so InScan() is already false inside End.
    current_.reset();
    const ScanEnd end{ledger};
    for (RecordSubscriber* s : subscribers_) s->End(end);
}
