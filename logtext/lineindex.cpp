/*
 * Keeps a sparse, bounded list of line starts: Add accepts one only past the last entry by at
 * least the current spacing, halving the list when full, and Before binary-searches it.
 */
#include "logtext/lineindex.h"

#include <algorithm>

void LineIndex::Clear() {
    // The {0, 0} entry keeps Before valid for any line of 0 or more.
    entries_.assign(1, Entry{0, 0});
    spacing_ = kFirstSpacing;
}

void LineIndex::Add(int64_t line, int64_t offset) {
    const Entry& last = entries_.back();
    if (line <= last.line || offset < last.offset + spacing_) return;
    if (entries_.size() == kMaxEntries) {
        std::size_t kept = 0;
        // Keeps even indices, so the first entry survives.
        for (std::size_t i = 0; i < entries_.size(); i += 2) entries_[kept++] = entries_[i];
        entries_.resize(kept);
        spacing_ *= 2;
        // The new start must also clear the doubled spacing.
        if (offset < entries_.back().offset + spacing_) return;
    }
    entries_.push_back(Entry{line, offset});
}

LineIndex::Entry LineIndex::Before(int64_t line) const {
    auto it = std::upper_bound(entries_.begin(), entries_.end(), line,
                               [](int64_t l, const Entry& e) { return l < e.line; });
    return *(it - 1);
}
