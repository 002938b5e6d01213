// Where records go besides the log: the tick and the single shot hand each batch they logged
// to an optional sink (the live plot), which copies what it keeps and returns at once.
#pragma once

#include <cstdint>

class RecordSink {
  public:
    virtual ~RecordSink() = default;
    // The recorder was started: the next record handed over is record 0 of a new scan.
    virtual void ScanBegins() = 0;
    // Records 0 .. count - 1 of a scan buffer (4-byte lead, then 72-byte records), in the order
    // they were logged. The buffer is reused once this returns.
    virtual void Records(const unsigned char* buffer, int32_t count) = 0;
};
