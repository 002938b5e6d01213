// A recorded log ("Data.Txt") in a plot series, in bounded memory whatever its length: one pass
// builds the series' min/max pyramid of every line and keeps the last lines in full; a sparse
// index of line offsets lets a zoomed-in view read its lines back from the file. A malformed
// line stops the reading: the lines before it are kept and the error names it. A log still
// being written can be followed: what was appended is read on request, a line without its line
// end waits for it, and a file that shrank (a new scan emptied it) is read from the start.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "analysis/derivedeval.h"
#include "logtext/lineindex.h"
#include "logtext/logread.h"
#include "plot/scanseries.h"
#include "scan/datatxt.h"
#include "viewer/sourcecheck.h"

class UniqueFd {
  public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    UniqueFd(UniqueFd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    UniqueFd& operator=(UniqueFd&& o) noexcept;
    ~UniqueFd();
    int Get() const { return fd_; }

  private:
    int fd_;
};

struct DataTxtReadOptions {
    const std::atomic<bool>* cancel = nullptr;
    std::function<void(int64_t offset, int64_t size)> progress;
    std::function<void()> waiting;  // a FIFO has no writer yet; reading waits for one
};

class DataTxt {
  public:
    // Lines held in full: 56 MiB for the seven lanes.
    static constexpr int64_t kDetailRecords = int64_t{1} << 20;

    // What went wrong, for the program to act on (the wording is for people): the file could not
    // be read, held no whole line, ended in a malformed line (or a failed read), or changed
    // while it was read.
    enum class Fault { None, Unreadable, Empty, Line, Changed };

    std::unique_ptr<ScanSeries> series;  // the lines read; set whenever the file could be read
    int64_t lines = 0;                   // lines read into the series
    std::string error;                   // empty when the whole file was read
    Fault fault = Fault::None;           // set with `error`
    std::string note;   // something the reader left out, not an error: an unended last line
    std::string watch;  // what following sees instead of the file: not there (yet), deleted
    bool cancelled = false;

    // Nothing can be shown: the file is missing, unreadable or holds no line.
    bool Unusable() const { return lines == 0 && fault != Fault::None; }
    // Whether lines can be read again (a regular file, not a pipe).
    bool Rereadable() const { return rereadable_; }
    // Holds records [first, last) in full where they fit the detail window and are not held
    // yet, reading them back from the file; false when that failed or is not possible.
    bool ShowDetail(int64_t first, int64_t last);

    enum class Change { None, Grew, Restarted };
    // Reads what was appended since the last read: whole lines only. The file starts over when
    // it is shorter than what was read, begins with another first line (rewritten), or is
    // another file under the name (replaced); one not there (yet, or deleted) is waited for, and
    // `watch` says so. `hold`: the lines held in full stay (a paused view of older lines); else
    // the appended ones are held.
    Change Follow(bool hold = false);

    // For a reader elsewhere (BackgroundLoad): where the next read starts, each block read in
    // file order, and the read's end.
    LogReadOptions NextRead() const;
    void Add(const LineBlock& block, int64_t linesBefore, bool hold = false);
    // Derived lanes after the log's seven, evaluated as the lines are read (their state carried
    // from block to block, kept at each block's start so that a detail window read back from
    // the middle goes on from it). Before anything is read: the series is made again.
    void Derive(std::unique_ptr<DerivedLanes> lanes);
    int Lanes() const { return series ? series->Lanes() : kDataTxtColumns; }
    // `emptyIsError`: a file with no whole line is an error (not for a followed one).
    void Finish(const LogRead& read, bool emptyIsError = true);
    int Fd() const { return fd_.Get(); }

  private:
    friend DataTxt OpenDataTxtLog(const std::string& path, const std::function<void()>& waiting);
    friend DataTxt ReadDataTxt(const std::string& path, const DataTxtReadOptions& options);
    friend DataTxt FollowDataTxt(const std::string& path, std::unique_ptr<DerivedLanes> derived);
    void ReadFrom(const DataTxtReadOptions& options, bool hold, bool emptyIsError);
    void StartOver();
    bool SameFirstLine();

    std::string path_;
    UniqueFd fd_;
    SourceIdentity identity_;  // the file as the first read began
    bool rereadable_ = false;
    LineIndex index_;
    int64_t end_ = 0;  // offset just past the last line read
    bool firstRead_ = true;
    std::string head_;  // the first line as last seen, while following
    // Lines as lanes with the derived lanes after the log's; empty without derived lanes.
    const double* Widen(const LineBlock& b, int64_t first, int64_t n);
    std::unique_ptr<DerivedLanes> derived_;
    std::map<int64_t, std::vector<double>> derivedState_;  // at a block's first line
    std::vector<double> wide_;
};

DataTxt ReadDataTxt(const std::string& path, const DataTxtReadOptions& options = {});

// A log to follow, read as far as it goes; one that is not there yet is waited for (`watch`
// says so) and one with no whole line yet is no error.
DataTxt FollowDataTxt(const std::string& path, std::unique_ptr<DerivedLanes> derived = nullptr);

// The log opened, nothing read yet (series set), or `error` set when it cannot be read.
DataTxt OpenDataTxtLog(const std::string& path, const std::function<void()>& waiting = {});

// Opens a log for reading once: a FIFO's writer is awaited (`waiting` is called first when it
// does not come at once). An invalid descriptor, with `error` set, when it cannot be read.
UniqueFd OpenDataTxt(const std::string& path, const std::function<void()>& waiting,
                     std::string& error);
