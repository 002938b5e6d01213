// The eight exported functions: thin forwarders to one process-wide board, created at the first
// call, each noted in the call log when one is wanted. No exception crosses the C boundary.
#include <cstdio>
#include <mutex>
#include <new>
#include <string>

#include "device/devicelib.h"
#include "sim/board.h"
#include "sim/calllog.h"
#include "sim/errors.h"

// extern "C" keeps the names unmangled, and default visibility exports them even in a build that
// hides symbols by default.
#define ZORIX_API extern "C" __attribute__((visibility("default")))

namespace {

std::mutex& BoardLock() {
    static std::mutex lock;
    return lock;
}

SimBoard& Board() {
    // A function-local static, so the board is built from the environment on the first call of any
    // export. If its constructor throws, the exception reaches Guarded, and the next call tries to
    // build it again.
    static SimBoard board(SetupFromEnvironment());
    return board;
}

template <typename F>
int32_t Guarded(int32_t onError, F&& body) {
    try {
        // Every board call holds the one mutex, so calls from several threads run one at a time. A
        // throwing lock is caught below, like any other failure.
        std::lock_guard<std::mutex> hold(BoardLock());
        return body(Board());
    } catch (...) {
        // Any exception, including one from building the board, becomes this code. The two buffer
        // calls pass the negated internal error, the others the plain one.
        return onError;
    }
}

std::string Number(int64_t v) {
    return std::to_string(v);
}

std::string Text(const char* s) {
    // A null pointer is logged as an unquoted null, so it differs from the string "null", which is
    // quoted.
    return s ? "'" + std::string(s) + "'" : "null";
}

// Never throws: a log line that cannot be built is left out.
template <typename F>
void Note(F&& line) {
    // Checked first so that the line-building lambda, with its string allocations, runs only when
    // a log is wanted.
    if (!zorix::CallLogWanted()) return;
    try {
        zorix::LogCall(line());
    } catch (...) {
    }
}

}  // namespace

// Call log lines: "<function>\t<arguments as they arrived>\t-> <result>[ <value read>]".

ZORIX_API int32_t InitMcuSystem3(void* systemArea, void* systemArea2, int32_t baseAddress,
                                 const char* systemFile, int32_t* out) {
    int32_t r = Guarded(zorix::kErrInternal, [&](SimBoard& b) {
        return b.InitMcuSystem3(systemArea, systemArea2, baseAddress, systemFile, out);
    });
    Note([&] {
        return "InitMcuSystem3\tbase " + Number(baseAddress) + " file " + Text(systemFile) +
               "\t-> " + Number(r);
    });
    return r;
}

ZORIX_API int32_t BootFile(const char* bootFile, int32_t baseAddress) {
    int32_t r = Guarded(zorix::kErrInternal,
                        [&](SimBoard& b) { return b.BootFile(bootFile, baseAddress); });
    Note([&] {
        return "BootFile\tfile " + Text(bootFile) + " base " + Number(baseAddress) + "\t-> " +
               Number(r);
    });
    return r;
}

ZORIX_API int32_t wrOptionInt(OptionDescriptor* d, int32_t* value) {
    // The descriptor and the input value are captured before the call, so the log shows them as
    // they arrived, not as the board left them.
    const std::string words = zorix::CallLogWanted() ? zorix::DescriptorWords(d) : "";
    const std::string in = !zorix::CallLogWanted() ? "" : value ? Number(*value) : "null";
    int32_t r = Guarded(zorix::kErrInternal, [&](SimBoard& b) { return b.wrOptionInt(d, value); });
    Note([&] { return "wrOptionInt\t" + words + " value " + in + "\t-> " + Number(r); });
    return r;
}

ZORIX_API int32_t rdOptionInt(OptionDescriptor* d, int32_t* value) {
    const std::string words = zorix::CallLogWanted() ? zorix::DescriptorWords(d) : "";
    int32_t r = Guarded(zorix::kErrInternal, [&](SimBoard& b) { return b.rdOptionInt(d, value); });
    Note([&] {
        // The value is taken after the call and is printed even when the call failed, showing
        // whatever the variable holds then.
        return "rdOptionInt\t" + words + "\t-> " + Number(r) +
               (value ? " " + Number(*value) : std::string());
    });
    return r;
}

ZORIX_API int32_t rdOptionDbl(OptionDescriptor* d, double* value) {
    const std::string words = zorix::CallLogWanted() ? zorix::DescriptorWords(d) : "";
    int32_t r = Guarded(zorix::kErrInternal, [&](SimBoard& b) { return b.rdOptionDbl(d, value); });
    Note([&] {
        char read[32] = "";
        // %.17g prints enough digits for the logged text to give back the same double.
        if (value) std::snprintf(read, sizeof read, " %.17g", *value);
        return "rdOptionDbl\t" + words + "\t-> " + Number(r) + read;
    });
    return r;
}

ZORIX_API int32_t rdScannerBuffer(void* buffer, int32_t capacity) {
    // The buffer calls report an internal failure as a negative number.
    int32_t r = Guarded(-zorix::kErrInternal,
                        [&](SimBoard& b) { return b.rdScannerBuffer(buffer, capacity); });
    Note([&] { return "rdScannerBuffer\tcapacity " + Number(capacity) + "\t-> " + Number(r); });
    return r;
}

ZORIX_API int32_t SendReqScannerBuffer(void* buffer, int32_t capacity) {
    int32_t r = Guarded(-zorix::kErrInternal,
                        [&](SimBoard& b) { return b.SendReqScannerBuffer(buffer, capacity); });
    Note(
        [&] { return "SendReqScannerBuffer\tcapacity " + Number(capacity) + "\t-> " + Number(r); });
    return r;
}

ZORIX_API int32_t CleanServiceUsers(void) {
    int32_t r = Guarded(zorix::kErrInternal, [&](SimBoard& b) { return b.CleanServiceUsers(); });
    Note([&] { return "CleanServiceUsers\t\t-> " + Number(r); });
    return r;
}
