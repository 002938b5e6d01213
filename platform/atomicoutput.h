// An output file that appears under its name only when complete: it is written beside its name
// (a hidden temporary in the same folder) and renamed over it at the end; abandoned, or ended
// by a signal from outside (SIGINT, SIGTERM, SIGQUIT, SIGPIPE, ...), it leaves nothing. A name that
// is a symbolic link replaces the file the link points at and keeps the link. A name that is a
// device or a FIFO (/dev/stdout, /dev/full) is written as it is: there is nothing to rename there.
#pragma once

#include <string>
#include <string_view>

class AtomicOutput {
  public:
    AtomicOutput() = default;
    ~AtomicOutput();  // abandons what is not committed
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    // Creates the temporary (or opens the device); false with `error` ("NAME: why").
    bool Open(const std::string& path, std::string& error);
    // Where to write, for a library that opens files by name itself; and an open descriptor to
    // it, owned by this.
    const std::string& WritePath() const { return writePath_; }
    int Fd() const { return fd_; }
    // A device or FIFO written in place: it cannot be reopened by name or seeked.
    bool Direct() const { return direct_; }
    // Closes this object's descriptor, for a writer that keeps its own (fdopen, a library).
    void ReleaseFd() { fd_ = -1; }
    // Flushes to the disk (unless `sync` is false: a writer on the GUI thread during a scan
    // must not wait for the disk; the rename still makes the file whole for every reader) and
    // renames over the name; false with `error`, nothing left behind.
    bool Commit(std::string& error, bool sync = true);
    // Removes the temporary.
    void Abandon();

  private:
    std::string path_;       // as given, for messages
    std::string target_;     // the file renamed over: the name, or what its link points at
    std::string writePath_;  // the temporary, or the device
    int fd_ = -1;
    int slot_ = -1;  // in the list a signal clears
    bool direct_ = false;
    bool open_ = false;
};

// `bytes` as the whole file at `path` (a picture encoded in memory, a settings text): written
// beside it and renamed; false with `error` ("NAME: why"), nothing left behind.
bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string& error,
                    bool sync = true);

// Whether two names are one file (same device and inode, links followed); false when either
// does not exist.
bool IsSameFile(const std::string& a, const std::string& b);
