/*
 * Simulates the scanning board behind the device calls. Every public call first runs Begin, which
 * moves the board's clock and counts the call, and then the fault script, which can fail the call
 * or replace its result. BootFile checks a boot image. InitMcuSystem3 parses a system text and
 * creates the Recorder, which option calls need and which buffer reads deliver from; a new boot or
 * init discards the recorder. Option reads and writes dispatch on the option's kind. Buffer reads
 * place a lead word and whole records into the caller's buffer and can append each read to a dump
 * file.
 */
#include "sim/board.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <limits>

#include "sim/bootimage.h"
#include "sim/errors.h"
#include "sim/signals.h"
#include "sim/text.h"

using namespace zorix;

namespace {

// Passed to ReadFileBytes as the limit and checked again on the text it returns.
constexpr std::size_t kSystemFileMaxBytes = 64 * 1024;

int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Saturates instead of wrapping: 5,000,000,000 becomes 2,147,483,647.
int32_t ClampToInt32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// A read with no room (capacity 0) is a probe and is not counted as a pull.
bool IsPullCall(BoardCall call, int32_t capacity) {
    return (call == BoardCall::rdScannerBuffer || call == BoardCall::SendReqScannerBuffer) &&
           capacity > 0;
}

}  // namespace

SimBoard::SimBoard(SimBoardSetup setup) : setup_(std::move(setup)) {
    // A setup-supplied error takes precedence and the script is then not parsed. A parse error is
    // prefixed with the script's name. Either way the board becomes unusable; construction itself
    // does not fail.
    std::string error = setup_.faultScriptError;
    if (error.empty() && !ParseFaultScript(setup_.faultScript, faults_, error))
        error = setup_.faultScriptName + " " + error;
    if (!error.empty()) {
        unusable_ = true;
        Diagnostics() << "zorix: " << error
                      << "\nzorix: the fault script is unusable: every call fails with "
                      << kErrFaultScript << " (buffer reads " << -kErrFaultScript << ")\n";
    } else if (setup_.announceFaultScript) {
        Diagnostics() << "zorix: fault script " << setup_.faultScriptName << " in use ("
                      << faults_.rules.size() << " call/option/pull rules)\n";
    }
}

SimBoard::~SimBoard() {
    // The dump file is opened on the first dumped read and stays open until here.
    if (dump_) std::fclose(dump_);
}

std::ostream& SimBoard::Diagnostics() {
    return setup_.diagnostics ? *setup_.diagnostics : std::cerr;
}

int64_t SimBoard::Begin(BoardCall call, const OptionDescriptor* d, bool pull) {
    // With a clock-step rule the time moves by exactly that step on each call, independent of real
    // time. A step of 250 µs puts consecutive calls 250,000 ns apart.
    if (faults_.clockStepUs) {
        steppedNs_ += *faults_.clockStepUs * 1000;
        now_ = steppedNs_;
    } else {
        now_ = setup_.nanoseconds ? setup_.nanoseconds() : SteadyNs();
    }
    // Counted before any rule is matched, so the match sees counts that include this call.
    counters_.Count(call, d, pull);
    return now_;
}

const FaultRule* SimBoard::Rule(BoardCall call, const OptionDescriptor* d, bool pull) {
    return faults_.Match(counters_, call, d, pull);
}

// An unusable script fails every call; a Fail rule answers instead of the board, a Result rule
// lets the board do its work and answers with the rule's value instead of the board's.
template <class Work>
int32_t SimBoard::WithFaultRule(BoardCall call, const OptionDescriptor* d, Work work) {
    // Runs even for an unusable script, so the clock and the counters move on every call.
    Begin(call, d, false);
    if (unusable_) return kErrFaultScript;
    const FaultRule* rule = Rule(call, d, false);
    // A Fail rule answers without running the work. Any other matching rule runs the work and then
    // substitutes its value.
    if (rule && rule->verb == FaultVerb::Fail) return rule->value;
    const int32_t result = work();
    return rule ? rule->value : result;
}

// --- boot and init ---

int32_t SimBoard::BootFile(const char* bootFile, int32_t baseAddress) {
    return WithFaultRule(BoardCall::BootFile, nullptr, [&] { return Boot(bootFile, baseAddress); });
}

int32_t SimBoard::Boot(const char* path, int32_t base) {
    // Errors are checked in order: missing path, unreadable file, oversized image, then image
    // content. The first failure returns without touching the board's state.
    if (!path || !*path) {
        Diagnostics() << "zorix: BootFile: no boot image path\n";
        return kErrBootNoPath;
    }
    std::string image, error;
    if (!ReadFileBytes(path, kBootImageMaxBytes, image, error)) {
        Diagnostics() << "zorix: BootFile: cannot read '" << path << "': " << error << "\n";
        return kErrBootUnreadable;
    }
    int32_t result = image.size() > kBootImageMaxBytes ? kErrBootLength : kOk;
    if (result == kOk) {
        result = CheckBootImage(image, error);
    } else {
        error = "larger than " + std::to_string(kBootImageMaxBytes) + " bytes";
    }
    if (result != kOk) {
        Diagnostics() << "zorix: BootFile: '" << path << "': " << error << "\n";
        return result;
    }
    // Fresh firmware: whatever the board was doing is gone.
    booted_ = true;
    bootedBase_ = base;
    initialised_ = false;
    recorder_.reset();
    return kOk;
}

int32_t SimBoard::InitMcuSystem3(void* systemArea, void* systemArea2, int32_t baseAddress,
                                 const char* systemFile, int32_t* out) {
    return WithFaultRule(BoardCall::InitMcuSystem3, nullptr, [&] {
        return Init(systemArea, systemArea2, baseAddress, systemFile, out);
    });
}

int32_t SimBoard::Init(void* area, void* area2, int32_t base, const char* path, int32_t* out) {
    // Cleared first, so a failed init leaves the board uninitialised rather than on its previous
    // configuration.
    initialised_ = false;
    recorder_.reset();
    // firmwareLoaded lets a setup skip BootFile.
    if (!booted_ && !setup_.firmwareLoaded) return kErrFirmwareNotLoaded;
    // The base address is compared only when a boot has happened.
    if (bootedBase_ && *bootedBase_ != base) {
        Diagnostics() << "zorix: InitMcuSystem3: base address " << base
                      << " is not the booted board's (" << *bootedBase_ << ")\n";
        return kErrBaseAddress;
    }
    std::string text;
    std::string name = "system text";
    // Text supplied by the setup replaces the file, and the path is then not needed.
    if (setup_.systemText) {
        text = *setup_.systemText;
    } else {
        if (!path || !*path) {
            Diagnostics() << "zorix: InitMcuSystem3: no system file path\n";
            return kErrSystemFileNoPath;
        }
        name = path;
        std::string error;
        if (!ReadFileBytes(path, kSystemFileMaxBytes, text, error)) {
            Diagnostics() << "zorix: InitMcuSystem3: cannot read '" << path << "': " << error
                          << "\n";
            return kErrSystemFileUnreadable;
        }
        if (text.size() > kSystemFileMaxBytes) {
            Diagnostics() << "zorix: InitMcuSystem3: '" << path << "' is too large\n";
            return kErrSystemFileMalformed;
        }
    }
    SystemConfig config;
    std::string error;
    if (!ParseSystemFile(text, config, error)) {
        Diagnostics() << "zorix: InitMcuSystem3: " << name << " " << error << "\n";
        return kErrSystemFileMalformed;
    }
    system_ = config;
    recorder_.emplace(RecorderParams{config.baseSampleRate, config.spoolRecords},
                      Signals(config.seed));
    initialised_ = true;
    // Time zero for the Source option's sample index.
    initNs_ = now_;

    // What the firmware reports back: a header in each area, well inside its size.
    if (area) {
        // Little-endian header: the magic at 0, the revision at 4, the base at 8, the sample rate
        // at 12, the spool records at 16, the 64-bit seed at 20 and the physMem flag at 28.
        unsigned char header[32] = {'Z', 'X', 'S', 'A'};
        PutLE32(header + 4, static_cast<uint32_t>(kBoardRevision));
        PutLE32(header + 8, static_cast<uint32_t>(base));
        PutLE32(header + 12, static_cast<uint32_t>(config.baseSampleRate));
        PutLE32(header + 16, static_cast<uint32_t>(config.spoolRecords));
        PutLE64(header + 20, config.seed);
        PutLE32(header + 28, config.physMem ? 1u : 0u);
        static_assert(sizeof header <= kSystemAreaBytes);
        std::memcpy(area, header, sizeof header);
    }
    if (area2) {
        unsigned char header[16] = {'Z', 'X', 'S', '2'};
        PutLE32(header + 4, static_cast<uint32_t>(kBoardRevision));
        PutLE32(header + 8, kRecordBytes);
        PutLE32(header + 12, 10);  // channels
        static_assert(sizeof header <= kSystemArea2Bytes);
        std::memcpy(area2, header, sizeof header);
    }
    // `out` is optional and receives the board revision.
    if (out) *out = kBoardRevision;
    return kOk;
}

// --- options ---

int32_t SimBoard::wrOptionInt(OptionDescriptor* d, int32_t* value) {
    return OptionCall(BoardCall::wrOptionInt, d, value, nullptr);
}

int32_t SimBoard::rdOptionInt(OptionDescriptor* d, int32_t* value) {
    return OptionCall(BoardCall::rdOptionInt, d, value, nullptr);
}

int32_t SimBoard::rdOptionDbl(OptionDescriptor* d, double* value) {
    return OptionCall(BoardCall::rdOptionDbl, d, nullptr, value);
}

int32_t SimBoard::OptionCall(BoardCall call, OptionDescriptor* d, int32_t* intValue,
                             double* dblValue) {
    return WithFaultRule(call, d, [&] { return Option(call, d, intValue, dblValue); });
}

int32_t SimBoard::Option(BoardCall call, OptionDescriptor* d, int32_t* intValue, double* dblValue) {
    // Validation order: arguments, init, option lookup, access, value type. Each failure returns
    // before the recorder is advanced.
    if (!d || (!intValue && !dblValue)) return kErrBadArgument;
    if (!initialised_) return kErrNotInitialised;
    const BoardOption* o = FindOption(d->group, d->index, d->subIndex);
    if (!o) return kErrUnknownOption;
    bool write = call == BoardCall::wrOptionInt;
    // The descriptor's access must equal the option's. A write is allowed exactly when that access
    // is not kAccessRead, and a read exactly when it is.
    if (d->access != o->access || write != (o->access != kAccessRead)) return kErrWrongAccess;
    bool typeFits =
        call == BoardCall::rdOptionDbl ? o->valueType == kTypeDouble : o->valueType != kTypeDouble;
    if (d->valueType != o->valueType || !typeFits) return kErrWrongValueType;

    // Brings the recorder up to now_ so counts and status include the time that has passed. It
    // exists because initialised_ was checked above.
    recorder_->Advance(now_);
    int32_t result = write ? Write(*o, *d, *intValue) : Read(*o, intValue, dblValue);
    // The descriptor's location is filled in only on success.
    if (result == kOptionSuccess) d->location = OptionLocation(*o);
    return result;
}

int32_t SimBoard::Write(const BoardOption& o, const OptionDescriptor& d, int32_t value) {
    Recorder& r = *recorder_;
    // Options that change the recording setup are refused with kErrRecorderBusy while it runs.
    // ScanInit, Run and TimeFactor are accepted at any time.
    bool busy = r.Running();
    switch (o.kind) {
        case OptionKind::MeasureInit:
            return value == 1 ? kOptionSuccess : kErrValueOutOfRange;
        case OptionKind::ScanInit:
            if (value != 1) return kErrValueOutOfRange;
            r.ResetConfiguration(now_);
            return kOptionSuccess;
        case OptionKind::WaitStrobe:
            if (value != 0 && value != 1) return kErrValueOutOfRange;
            if (busy) return kErrRecorderBusy;
            r.SetWaitStrobe(value == 1);
            return kOptionSuccess;
        case OptionKind::Link: {
            if (value != 0) return kErrValueOutOfRange;
            std::optional<int> source = SourceOfHandle(d.linkValue);
            if (!source) return kErrUnknownSourceHandle;
            if (busy) return kErrRecorderBusy;
            r.Link(o.number, *source);
            return kOptionSuccess;
        }
        case OptionKind::Commit:
            if (value != 1) return kErrValueOutOfRange;
            if (busy) return kErrRecorderBusy;
            r.Commit();
            return kOptionSuccess;
        case OptionKind::RecordLimit:
            if (value < 0) return kErrValueOutOfRange;
            if (busy) return kErrRecorderBusy;
            r.SetRecordLimit(value);
            return kOptionSuccess;
        case OptionKind::Run:
            // Run 0 stops. Run 1 needs a committed setup; while the recorder is already running,
            // Run 1 succeeds without restarting it.
            if (value == 0) {
                r.Stop(now_);
                return kOptionSuccess;
            }
            if (value != 1) return kErrValueOutOfRange;
            if (!r.Committed()) return kErrNotCommitted;
            if (!busy) {
                // A strobe given by the fault script, possibly none, overrides the system file's
                // delay. It is converted from ms to ns.
                std::optional<int64_t> strobe =
                    faults_.strobeGiven ? faults_.strobeMs : system_.strobeDelayMs;
                // The earlier of an existing freeze and the stallAfterMs point wins. At now_ = 2 s
                // with stallAfterMs 500, the stall falls at 2,500,000,000 ns unless a freeze came
                // sooner.
                std::optional<int64_t> stall = frozenAtNs_;
                if (faults_.stallAfterMs) {
                    int64_t at = now_ + *faults_.stallAfterMs * 1'000'000;
                    stall = stall ? std::min(*stall, at) : at;
                }
                r.Start(now_, strobe ? std::optional<int64_t>(*strobe * 1'000'000) : std::nullopt,
                        stall);
            }
            return kOptionSuccess;
        case OptionKind::TimeFactor:
            // The same 1..100 range as kTimeFactorMin..kTimeFactorMax.
            if (value < 1 || value > 100) return kErrValueOutOfRange;
            r.SetTimeFactor(now_, value);
            return kOptionSuccess;
        default:
            return kErrWrongAccess;  // read-only kinds never get here
    }
}

int32_t SimBoard::Read(const BoardOption& o, int32_t* intValue, double* dblValue) {
    const Recorder& r = *recorder_;
    switch (o.kind) {
        case OptionKind::Source: {
            // The live value: the sample the source shows now, at the base rate since init.
            __int128 sample =
                static_cast<__int128>(now_ - initNs_) * system_.baseSampleRate / 1'000'000'000;
            // A fresh Signals with the same seed each time, so a given source and sample always
            // read the same value.
            Signals signals(system_.seed);
            if (dblValue)
                *dblValue = signals.Value(o.number, static_cast<int64_t>(sample));
            else
                *intValue = signals.IntValue(o.number, static_cast<int64_t>(sample));
            return kOptionSuccess;
        }
        case OptionKind::RecordCount:
            *intValue = ClampToInt32(r.RecordCount());
            return kOptionSuccess;
        case OptionKind::RecordSize:
            *intValue = faults_.recordSize.value_or(kRecordBytes);
            return kOptionSuccess;
        case OptionKind::Status:
            *intValue = r.Status(now_) | faults_.statusSet;
            return kOptionSuccess;
        default:
            return kErrWrongAccess;  // write-only kinds never get here
    }
}

// --- buffer reads ---

int32_t SimBoard::rdScannerBuffer(void* buffer, int32_t capacity) {
    return BufferCall(BoardCall::rdScannerBuffer, buffer, capacity);
}

int32_t SimBoard::SendReqScannerBuffer(void* buffer, int32_t capacity) {
    return BufferCall(BoardCall::SendReqScannerBuffer, buffer, capacity);
}

bool SimBoard::PhysMem() const {
    return faults_.physMem.value_or(system_.physMem);
}

int32_t SimBoard::BufferCall(BoardCall call, void* buffer, int32_t capacity) {
    // Order: clock and count, unusable check, rule match, then argument checks. Bad arguments win
    // over any rule. An unusable script makes buffer reads return the code negated.
    bool pull = IsPullCall(call, capacity);
    Begin(call, nullptr, pull);
    if (unusable_) return -kErrFaultScript;
    const FaultRule* rule = Rule(call, nullptr, pull);
    if (capacity < 0 || (capacity > 0 && !buffer)) return kErrBufferBadArgument;
    if (recorder_) recorder_->Advance(now_);

    int32_t result = 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    // A rule forces the count even before init and on a probe.
    if (rule) {
        // A forced count still hands over real records only, and never more than `capacity`.
        result = Deliver(bytes, capacity, rule->value);
    } else if (!initialised_) {
        result = kErrBufferNotInitialised;
    } else if (capacity == 0) {
        if (call == BoardCall::SendReqScannerBuffer)
            result = PhysMem() ? kProbeAvailable : kProbeUnavailable;
    } else if (call == BoardCall::SendReqScannerBuffer && !PhysMem()) {
        result = kErrPhysMemUnavailable;
    } else {
        result = Deliver(bytes, capacity, std::nullopt);
    }
    // When the pull count reaches the script's number, time freezes for the recorder. frozenAtNs_
    // also caps the stall point of any later Run start.
    if (pull && faults_.stallAfterPull && counters_.pulls == *faults_.stallAfterPull) {
        frozenAtNs_ = now_;
        if (recorder_) recorder_->StallAt(now_);
    }
    return result;
}

int32_t SimBoard::Deliver(unsigned char* buffer, int32_t capacity, std::optional<int32_t> forced) {
    // A forced count of zero or less is returned without touching the buffer.
    if (forced && *forced <= 0) return *forced;
    int32_t region = forced ? std::min(*forced, capacity) : capacity;
    // Unforced, a region too small for the lead and one record yields 0 and leaves the buffer
    // untouched. So does having nothing waiting.
    if (!forced && region < kLeadBytes + kRecordBytes) return 0;
    int64_t waiting = recorder_ ? recorder_->Waiting() : 0;
    // Example: room for the lead and 3.5 records with 10 waiting gives fit 3 and records 3. The
    // lead then holds 7, the records still waiting.
    int64_t fit = region >= kLeadBytes ? (region - kLeadBytes) / kRecordBytes : 0;
    int64_t records = std::min(waiting, fit);
    if (!forced && records == 0) return 0;

    // Forced, the whole clipped region is claimed, however few records fill it.
    int32_t placed = forced ? region : kLeadBytes + static_cast<int32_t>(records) * kRecordBytes;
    if (forced && placed <= 0) return *forced;  // a forced count into no room (the probe)
    unsigned char lead[kLeadBytes];
    PutLE32(lead, static_cast<uint32_t>(ClampToInt32(waiting - records)));
    // The lead is copied only as far as the region reaches.
    std::memcpy(buffer, lead, static_cast<std::size_t>(std::min(placed, kLeadBytes)));
    // records > 0 implies the recorder exists, since waiting is 0 without one.
    if (records > 0) recorder_->Take(records, buffer + kLeadBytes);
    // Room the count claims but no record fills: zeros, never stale bytes.
    int64_t filled = kLeadBytes + records * kRecordBytes;
    // Zero-fills the room the count claims but no record fills, so stale bytes never show.
    if (placed > filled) std::memset(buffer + filled, 0, static_cast<std::size_t>(placed - filled));
    // A forced result is returned as given, even when it exceeds the capacity, while only `placed`
    // bytes are written.
    int32_t result = forced ? *forced : placed;
    Dump(result, capacity, buffer, placed);
    return result;
}

void SimBoard::Dump(int32_t result, int32_t capacity, const unsigned char* bytes, int32_t placed) {
    // Each dumped read appends a 16-byte header ("PULL", result, capacity, placed bytes), then the
    // bytes themselves, and is flushed. The first failure, including a failed open, turns dumping
    // off for good.
    if (setup_.dumpPath.empty() || dumpFailed_ || placed <= 0) return;
    if (!dump_) dump_ = std::fopen(setup_.dumpPath.c_str(), "ab");
    unsigned char header[16] = {'P', 'U', 'L', 'L'};
    PutLE32(header + 4, static_cast<uint32_t>(result));
    PutLE32(header + 8, static_cast<uint32_t>(capacity));
    PutLE32(header + 12, static_cast<uint32_t>(placed));
    bool ok = dump_ && std::fwrite(header, 1, sizeof header, dump_) == sizeof header &&
              std::fwrite(bytes, 1, static_cast<std::size_t>(placed), dump_) ==
                  static_cast<std::size_t>(placed) &&
              std::fflush(dump_) == 0;
    if (!ok) {
        Diagnostics() << "zorix: cannot write the dump file '" << setup_.dumpPath
                      << "': " << std::strerror(errno) << "; no further reads are dumped\n";
        dumpFailed_ = true;
    }
}

// --- service ---

int32_t SimBoard::CleanServiceUsers() {
    // The simulated board has no service users to remove.
    return WithFaultRule(BoardCall::CleanServiceUsers, nullptr, [] { return kNoServiceUsers; });
}
