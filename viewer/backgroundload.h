// Reading a log while a window already shows it: a thread reads and parses (on all cores), the
// window's thread takes the parsed blocks into the log on its own timer, so the series is only
// ever touched there. At most a few blocks wait between the two.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "viewer/datatxtreader.h"

class BackgroundLoad {
  public:
    // `log` comes from OpenDataTxtLog and outlives this.
    explicit BackgroundLoad(DataTxt& log);
    ~BackgroundLoad();  // cancels and waits for the thread
    BackgroundLoad(const BackgroundLoad&) = delete;
    BackgroundLoad& operator=(const BackgroundLoad&) = delete;

    // Takes what was parsed into the log; true once the whole read is in (the log's error and
    // note then set; after a cancel, `cancelled`).
    bool Take();
    // The share of the file read, 0 to 1 (0 while unknown: a pipe).
    double Progress() const;
    void Cancel();

  private:
    void Run();

    DataTxt& log_;
    const int64_t size_;
    std::atomic<bool> cancel_{false};
    std::atomic<int64_t> reached_{0};
    std::mutex mutex_;
    std::condition_variable taken_;
    std::deque<std::pair<LineBlock, int64_t>> ready_;  // parsed, with the lines before each
    bool done_ = false;
    bool finished_ = false;
    LogRead result_;
    std::thread thread_;
};
