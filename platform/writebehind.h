// Starts the disk writing of what a large output has written so far, without waiting for it:
// the final sync then finds most of the file on the disk already instead of all of it in memory.
#pragma once

#include <fcntl.h>

#include <cstdint>

class WriteBehind {
  public:
    // After `bytes` more were written to `fd`, at its end: every 32 MiB, what is new is sent to
    // the disk. Failures (a pipe, a device) are the final sync's business.
    void Wrote(int fd, int64_t bytes) {
        written_ += bytes;
        if (written_ - started_ < kStep) return;
        ::sync_file_range(fd, started_, 0, SYNC_FILE_RANGE_WRITE);  // 0: up to the end
        started_ = written_;
    }

  private:
    static constexpr int64_t kStep = int64_t{32} << 20;
    int64_t written_ = 0;
    int64_t started_ = 0;
};
