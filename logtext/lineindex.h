// Where lines start in a log, sparsely: a line's number and file offset about every `Spacing()`
// bytes. Bounded: when full, every other entry goes and the spacing doubles, so any file is held
// in at most kMaxEntries entries and a line is found by reading at most a spacing's bytes.
#pragma once

#include <cstdint>
#include <vector>

class LineIndex {
  public:
    static constexpr std::size_t kMaxEntries = std::size_t{1} << 16;
    static constexpr int64_t kFirstSpacing = int64_t{1} << 20;

    struct Entry {
        int64_t line;    // lines before it in the file
        int64_t offset;  // of its first byte
    };

    LineIndex() { Clear(); }
    void Clear();
    // A line start, after every one added before (smaller ones are ignored).
    void Add(int64_t line, int64_t offset);
    // The last entry at or before `line`.
    Entry Before(int64_t line) const;
    int64_t Spacing() const { return spacing_; }
    std::size_t Entries() const { return entries_.size(); }

  private:
    std::vector<Entry> entries_;
    int64_t spacing_ = kFirstSpacing;
};
