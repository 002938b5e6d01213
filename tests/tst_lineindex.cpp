// The sparse index of line offsets: bounded whatever the file's length, and a line is always
// found within twice its spacing of an entry.
#include <gtest/gtest.h>

#include <cstdint>

#include "logtext/lineindex.h"

namespace {

TEST(LineIndex, StaysSmallAndFindsTheLineBefore) {
    LineIndex index;
    const int64_t kLineBytes = 58;
    const int64_t kLines = int64_t{1} << 34;  // a terabyte of log
    for (int64_t line = 0; line < kLines; line += 1 << 15) index.Add(line, line * kLineBytes);
    EXPECT_LE(index.Entries(), LineIndex::kMaxEntries);
    EXPECT_GE(index.Entries(), LineIndex::kMaxEntries / 2);
    for (const int64_t want : {int64_t{0}, int64_t{12345}, kLines / 3, kLines - 1}) {
        const LineIndex::Entry e = index.Before(want);
        EXPECT_LE(e.line, want);
        EXPECT_EQ(e.offset, e.line * kLineBytes);
        EXPECT_LE((want - e.line) * kLineBytes, 2 * index.Spacing());
    }
}

}  // namespace
