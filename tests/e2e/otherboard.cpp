// A board library that is not ours, for the end-to-end tests: the simulated board's recorder
// behind other status bits (tests/support/otherboard.h), shipped without a description. It
// keeps the simulated board's call log, dump and fault script, so its runs are checked the same
// way.
#include "tests/support/otherboard.h"

#include <mutex>
#include <string>

#include "device/devicelib.h"
#include "sim/board.h"
#include "sim/calllog.h"
#include "sim/errors.h"

// Each exported function gets C linkage and default visibility, so its unmangled name stays
// visible outside the library even when the build hides other symbols.
#define OTHER_API extern "C" __attribute__((visibility("default")))

namespace {

std::mutex& BoardLock() {
    static std::mutex lock;
    return lock;
}

// Built once, from SetupFromEnvironment, on the first board call and inside the lock; every
// exported function then shares this one board.
SimBoard& Board() {
    static SimBoard board(SetupFromEnvironment());
    return board;
}

// Holds the lock for the whole board call, so calls from several threads reach the board one at a
// time; any exception, including one from building the board on first use, becomes onError instead
// of crossing the extern "C" boundary.
template <typename F>
int32_t Guarded(int32_t onError, F&& body) {
    try {
        std::lock_guard<std::mutex> hold(BoardLock());
        return body(Board());
    } catch (...) {
        return onError;
    }
}

std::string N(int64_t v) {
    return std::to_string(v);
}

// Builds the line only when a call log is wanted, so callers do no string work otherwise; a
// failure while building or logging is dropped so the board's result still reaches the caller.
template <typename F>
void Note(F&& line) {
    if (!zorix::CallLogWanted()) return;
    try {
        zorix::LogCall(line());
    } catch (...) {
    }
}

std::string Words(const OptionDescriptor* d) {
    return zorix::CallLogWanted() ? zorix::DescriptorWords(d) : "";
}

}  // namespace

OTHER_API int32_t InitMcuSystem3(void* a, void* b, int32_t base, const char* file, int32_t* out) {
    const int32_t r = Guarded(zorix::kErrInternal,
                              [&](SimBoard& s) { return s.InitMcuSystem3(a, b, base, file, out); });
    // A null path is logged as null, unquoted, so it can be told apart from an empty path, which
    // is logged as ''.
    Note([&] {
        return "InitMcuSystem3\tbase " + N(base) + " file " +
               (file ? "'" + std::string(file) + "'" : "null") + "\t-> " + N(r);
    });
    return r;
}

OTHER_API int32_t BootFile(const char* file, int32_t base) {
    const int32_t r =
        Guarded(zorix::kErrInternal, [&](SimBoard& s) { return s.BootFile(file, base); });
    Note([&] {
        return "BootFile\tfile " + (file ? "'" + std::string(file) + "'" : "null") + " base " +
               N(base) + "\t-> " + N(r);
    });
    return r;
}

OTHER_API int32_t wrOptionInt(OptionDescriptor* d, int32_t* v) {
    // The descriptor words and the input value are taken before the board call, so the log shows
    // them as passed even if the call changes them.
    const std::string words = Words(d);
    const std::string in = v ? N(*v) : "null";
    const int32_t r =
        Guarded(zorix::kErrInternal, [&](SimBoard& s) { return s.wrOptionInt(d, v); });
    Note([&] { return "wrOptionInt\t" + words + " value " + in + "\t-> " + N(r); });
    return r;
}

OTHER_API int32_t rdOptionInt(OptionDescriptor* d, int32_t* v) {
    const std::string words = Words(d);
    const int32_t r =
        Guarded(zorix::kErrInternal, [&](SimBoard& s) { return s.rdOptionInt(d, v); });
    // The status word (1100/0/4) in this board's own bits.
    if (d && v && d->group == 1100 && d->index == 0 && d->subIndex == 4) *v = OtherBoardStatus(*v);
    // The logged value is the rewritten one: a simulated status of 0x05 is logged as 20, the
    // decimal form of 0x14.
    Note([&] { return "rdOptionInt\t" + words + "\t-> " + N(r) + (v ? " " + N(*v) : ""); });
    return r;
}

OTHER_API int32_t rdOptionDbl(OptionDescriptor* d, double* v) {
    const std::string words = Words(d);
    const int32_t r =
        Guarded(zorix::kErrInternal, [&](SimBoard& s) { return s.rdOptionDbl(d, v); });
    Note([&] { return "rdOptionDbl\t" + words + "\t-> " + N(r); });
    return r;
}

OTHER_API int32_t rdScannerBuffer(void* buffer, int32_t capacity) {
    // Buffer reads report failure as the negated internal error, unlike the other calls, which
    // return kErrInternal itself.
    const int32_t r = Guarded(-zorix::kErrInternal,
                              [&](SimBoard& s) { return s.rdScannerBuffer(buffer, capacity); });
    Note([&] { return "rdScannerBuffer\tcapacity " + N(capacity) + "\t-> " + N(r); });
    return r;
}

OTHER_API int32_t SendReqScannerBuffer(void* buffer, int32_t capacity) {
    const int32_t r = Guarded(-zorix::kErrInternal, [&](SimBoard& s) {
        return s.SendReqScannerBuffer(buffer, capacity);
    });
    Note([&] { return "SendReqScannerBuffer\tcapacity " + N(capacity) + "\t-> " + N(r); });
    return r;
}

OTHER_API int32_t CleanServiceUsers(void) {
    const int32_t r =
        Guarded(zorix::kErrInternal, [&](SimBoard& s) { return s.CleanServiceUsers(); });
    Note([&] { return "CleanServiceUsers\t\t-> " + N(r); });
    return r;
}
