// The record log on real files: what lands in the file, how many records, the summary values
// taken beside it, and that lost data is counted and reported while the file keeps whole lines
// only.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/filesizesignal.h"
#include "scan/recordlog.h"
#include "scan/scanrecord.h"
#include "scan/summaryvalues.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/referenceline.h"
#include "tests/support/scopedlocale.h"
#include "tests/support/syncfault.h"
#include "tests/support/testfiles.h"

namespace {

void PutDouble(unsigned char* p, double v) {
    std::memcpy(p, &v, sizeof v);
}

bool SameBits(double a, double b) {
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// Record k: sequence number k, then decimal-quantised readings within +-1000 (times `scale`).
void FillBuffer(unsigned char* buffer, double scale = 1.0, int32_t firstSequence = 0) {
    for (int32_t k = 0; k < kScanBufferRecords; ++k) {
        unsigned char* r = buffer + kLeadBytes + static_cast<std::size_t>(k) * kRecordBytes;
        const int32_t seq = firstSequence + k;
        std::memcpy(r, &seq, sizeof seq);
        for (int i = 0; i < 8; ++i) {
            const int64_t q =
                (static_cast<int64_t>(k) * 2654435761LL + i * 40503) % 4000001 - 2000000;
            PutDouble(r + 4 + 8 * i, static_cast<double>(q) * 0.0005 * scale);
        }
    }
}

// What the C library makes of record k, written out independently of the log's formatter.
std::string ReferenceLine(const unsigned char* buffer, int32_t k) {
    return reference::RecordLine(RecordAt(buffer, k));
}

std::string ReferenceText(const unsigned char* buffer, int32_t records) {
    std::string text;
    for (int32_t k = 0; k < records; ++k) text += ReferenceLine(buffer, k);
    return text;
}

int64_t CountLines(const std::string& text) {
    int64_t n = 0;
    for (std::size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", p + 2))
        ++n;
    return n;
}

class RecordLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = tmp_.Path();
        path_ = dir_ + "/Data.Txt";
        log_ = std::make_unique<RecordLog>();
        summary_ = std::make_unique<SummaryValuesFeed>(*log_);
    }
    void TearDown() override {
        summary_.reset();
        log_.reset();
    }
    // Records 0..count-1 of the buffer as the stream hands them over: to the log, then to the
    // summary's values.
    void Log(int32_t count) {
        log_->LogScanRecords(buffer_, count);
        summary_->Batch({buffer_, count, 0});
    }
    // The summary values must not move until the next batch the log takes.
    void RememberSummary() { remembered_ = summary_->Values(); }
    void ExpectSummaryUnchanged() {
        EXPECT_TRUE(SameBits(summary_->Values().a1, remembered_.a1));
        EXPECT_TRUE(SameBits(summary_->Values().a2, remembered_.a2));
        EXPECT_TRUE(SameBits(summary_->Values().a3, remembered_.a3));
    }
    void ExpectSummaryFromRecord(int32_t k) {
        const unsigned char* r = RecordAt(buffer_, k);
        EXPECT_TRUE(SameBits(summary_->Values().a1, ReadDouble(r + 12)));
        EXPECT_TRUE(SameBits(summary_->Values().a2, ReadDouble(r + 28)));
        EXPECT_TRUE(SameBits(summary_->Values().a3, ReadDouble(r + 44)));
    }

    TempDir tmp_{"tst_recordlog"};
    std::string dir_;
    std::string path_;
    alignas(8) unsigned char buffer_[kScanBufferBytes]{};
    std::unique_ptr<RecordLog> log_;
    std::unique_ptr<SummaryValuesFeed> summary_;
    SummaryValues remembered_;
};

// Every record of a read up to the buffer's end lies inside it, the request's 144,000 bytes or
// not; a read that claims more than the buffer holds is refused whole.
TEST(RecordsInRead, WholeRecordsUpToTheBufferAndNothingBeyondIt) {
    const struct {
        int32_t bytes;
        std::optional<int32_t> records;
    } cases[] = {
        {INT32_MIN, 0}, {-1, 0},        {0, 0},         {71, 0},
        {72, 1},        {144000, 2000}, {144004, 2000}, {144071, 2000},
        {144072, 2001}, {144720, 2010}, {144721, {}},   {INT32_MAX, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(RecordsInRead(c.bytes), c.records);
    }
}

TEST_F(RecordLogTest, WorkedExampleIsTheWholeFile) {
    unsigned char* r = buffer_ + kLeadBytes;
    const int32_t seq = 7;
    std::memcpy(r, &seq, sizeof seq);
    const double doubles[] = {1.5, 2.25, -0.125, 100, 2.71828, 0, -3.75, 1234.5};
    for (int i = 0; i < 8; ++i) PutDouble(r + 4 + 8 * i, doubles[i]);

    log_->OpenScanLog(path_);
    ASSERT_TRUE(log_->IsOpen());
    Log(1);
    log_->CloseScanLog();

    EXPECT_FALSE(log_->IsOpen());
    EXPECT_EQ(ReadFile(path_),
              "    7\t\t1.500\t\t-0.125\t\t0.000\t\t2.718\t\t1234.500\t\t-3.750\r\n");
    EXPECT_EQ(summary_->Values().a1, 2.25);
    EXPECT_EQ(summary_->Values().a2, 100.0);
    EXPECT_EQ(summary_->Values().a3, 0.0);
    EXPECT_EQ(log_->Health().recordsWritten, 1);
    EXPECT_FALSE(log_->Health().Lost());
    EXPECT_EQ(log_->LossText(), "");
}

// Byte counts as the reads return them, and counts as a careless caller might pass them: never a
// record beyond the buffer, the summary from the last record written, bit for bit.
TEST_F(RecordLogTest, RecordCountsAndSummaryFromLastRecord) {
    const struct {
        const char* what;
        int32_t count;
        int32_t lines;
    } cases[] = {
        {"read of 71 bytes", *RecordsInRead(71), 0},
        {"read of 72 bytes", *RecordsInRead(72), 1},
        {"read of 143 bytes", *RecordsInRead(143), 1},
        {"tick read of 144,000 bytes", *RecordsInRead(144000), 2000},
        {"single-shot read of 144,720 bytes", *RecordsInRead(144720), 2010},
        {"read of -1 bytes", *RecordsInRead(-1), 0},
        {"count 2011 passed directly", 2011, 2010},
        {"count INT32_MAX passed directly", INT32_MAX, 2010},
    };
    FillBuffer(buffer_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.lines > 0) {
            // Values whose bits arithmetic or a float round trip would change.
            unsigned char* last =
                buffer_ + kLeadBytes + static_cast<std::size_t>(c.lines - 1) * kRecordBytes;
            PutDouble(last + 12,
                      std::bit_cast<double>(0x7FF4000000000123ULL));  // signalling NaN, payload
            PutDouble(last + 28,
                      std::bit_cast<double>(0x0000000000000001ULL));  // smallest subnormal
            PutDouble(last + 44, -0.0);
        }
        RememberSummary();
        log_->OpenScanLog(path_);
        Log(c.count);
        log_->CloseScanLog();

        EXPECT_EQ(ReadFile(path_), ReferenceText(buffer_, c.lines));
        EXPECT_EQ(log_->Health().recordsWritten, c.lines);
        if (c.lines > 0) {
            ExpectSummaryFromRecord(c.lines - 1);
        } else {
            ExpectSummaryUnchanged();
        }
        FillBuffer(buffer_);
    }
}

TEST_F(RecordLogTest, BatchesAppendAndSummaryFollowsTheLastBatch) {
    log_->OpenScanLog(path_);
    FillBuffer(buffer_, 1.0, 100);
    Log(3);
    const std::string first = ReferenceText(buffer_, 3);
    FillBuffer(buffer_, 0.5, 200);
    Log(2);
    log_->CloseScanLog();

    EXPECT_EQ(ReadFile(path_), first + ReferenceText(buffer_, 2));
    ExpectSummaryFromRecord(1);
    EXPECT_EQ(log_->Health().recordsWritten, 5);
}

TEST_F(RecordLogTest, NothingHappensWithoutAPositiveCountOrAnOpenLog) {
    FillBuffer(buffer_);
    RememberSummary();
    Log(5);  // never opened
    ExpectSummaryUnchanged();

    log_->OpenScanLog(path_);
    for (const int32_t count : {0, -1, INT32_MIN}) Log(count);
    log_->CloseScanLog();
    Log(5);  // closed again

    ExpectSummaryUnchanged();
    EXPECT_EQ(ReadFile(path_), "");
    EXPECT_EQ(log_->Health().recordsWritten, 0);
    EXPECT_EQ(log_->Health().recordsLost, 0);
    EXPECT_FALSE(log_->Health().Lost());
}

TEST_F(RecordLogTest, EveryOpenEmptiesTheFileAndStartsFreshCounts) {
    FillBuffer(buffer_);
    log_->OpenScanLog(path_);
    Log(3);
    log_->CloseScanLog();
    ASSERT_EQ(CountLines(ReadFile(path_)), 3);

    log_->OpenScanLog(path_);
    EXPECT_EQ(ReadFile(path_), "");
    Log(1);
    log_->CloseScanLog();
    EXPECT_EQ(ReadFile(path_), ReferenceLine(buffer_, 0));
    EXPECT_EQ(log_->Health().recordsWritten, 1);
}

TEST_F(RecordLogTest, EndOfProgramClosesAnOpenLogWithAllLines) {
    FillBuffer(buffer_);
    log_->OpenScanLog(path_);
    Log(4);
    const std::string expected = ReferenceText(buffer_, 4);
    log_.reset();
    EXPECT_EQ(ReadFile(path_), expected);
}

// Another process's scan holds the log: a second scan is refused, told who holds it, and
// empties nothing; once the first scan ends, the log is free again.
TEST_F(RecordLogTest, ALogAnotherScanWritesIsLeftWholeAndItsWriterNamed) {
    FillBuffer(buffer_);
    log_->OpenScanLog(path_);
    Log(3);

    // The second recorder is another process: locks belong to processes.
    const pid_t second = fork();
    ASSERT_GE(second, 0);
    if (second == 0) {
        const std::string holder = "written by process " + std::to_string(getppid());
        RecordLog late;
        late.OpenScanLog(path_);
        const bool refused = !late.IsOpen() && late.Health().openFailed &&
                             late.Health().reason == holder &&
                             RecordLog::LockHolder(path_) == getppid();
        _exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(second, &status, 0), second);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the second scan was not refused with the holder named";

    Log(2);
    log_->CloseScanLog();
    EXPECT_EQ(ReadFile(path_), ReferenceText(buffer_, 3) + ReferenceText(buffer_, 2));
    EXPECT_EQ(RecordLog::LockHolder(path_), 0);
}

TEST_F(RecordLogTest, LogThatCannotBeOpenedIsReportedAndCountsLostRecords) {
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {dir_, EISDIR},
        {dir_ + "/missing/Data.Txt", ENOENT},
    };
    FillBuffer(buffer_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        RememberSummary();
        log_->OpenScanLog(c.path);
        EXPECT_FALSE(log_->IsOpen());
        Log(5);
        Log(7);

        const LogHealth& h = log_->Health();
        EXPECT_TRUE(h.openFailed);
        EXPECT_TRUE(h.Lost());
        EXPECT_EQ(h.recordsWritten, 0);
        EXPECT_EQ(h.recordsLost, 12);
        EXPECT_EQ(h.reason, std::strerror(c.error));
        EXPECT_EQ(log_->LossText(),
                  c.path + ": " + std::strerror(c.error) + " - 12 records not logged");
        ExpectSummaryUnchanged();
        log_->CloseScanLog();
    }
}

// The scan goes on: later batches are counted as lost too, and the summary still follows the
// records the board delivered.
TEST_F(RecordLogTest, FullDeviceIsReportedAndLaterBatchesCountAsLost) {
    FillBuffer(buffer_);
    log_->OpenScanLog("/dev/full");
    ASSERT_TRUE(log_->IsOpen());
    Log(10);
    Log(1);
    log_->CloseScanLog();

    const LogHealth& h = log_->Health();
    EXPECT_TRUE(h.writeFailed);
    EXPECT_FALSE(h.openFailed);
    EXPECT_EQ(h.recordsWritten, 0);
    EXPECT_EQ(h.recordsLost, 11);
    EXPECT_EQ(h.reason, std::strerror(ENOSPC));
    EXPECT_EQ(log_->LossText(),
              std::string("/dev/full: ") + std::strerror(ENOSPC) + " - 11 records not logged");
    ExpectSummaryFromRecord(0);
}

// The close makes the lines durable; the batches leave that to the kernel, so the 50 ms tick never
// waits for the disk. A device has no data to sync.
TEST_F(RecordLogTest, CloseSyncsTheFileAndTheBatchesDoNot) {
    FillBuffer(buffer_);
    for (const std::string& path : {path_, std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        const bool regular = path == path_;
        syncFault = {};
        log_->OpenScanLog(path);
        for (int i = 0; i < 3; ++i) Log(2000);
        EXPECT_EQ(syncFault.calls, 0);
        log_->CloseScanLog();
        EXPECT_EQ(syncFault.calls, regular ? 1 : 0);
        EXPECT_FALSE(log_->Health().Lost()) << log_->LossText();
        if (regular) {
            EXPECT_EQ(CountLines(ReadFile(path)), 6000);
        }
    }
}

TEST_F(RecordLogTest, FailingSyncIsReportedLikeAFailedWrite) {
    const struct {
        const char* what;
        int32_t fitting;   // lines a file-size limit lets through; -1: no limit
        const char* loss;  // after the path and ": "
    } cases[] = {
        {"every write reached the kernel", -1,
         "Input/output error - 7 records may not be on the disk"},
        {"a write failed before", 5,
         "File too large - 2 records not logged, 5 records may not be on the disk"},
    };
    FillBuffer(buffer_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log_->OpenScanLog(path_);
        {
            std::optional<FileSizeLimit> limit;
            if (c.fitting >= 0) limit.emplace(ReferenceText(buffer_, c.fitting).size() + 10);
            Log(7);
        }
        syncFault = {0, EIO};
        log_->CloseScanLog();
        syncFault = {};
        EXPECT_FALSE(log_->IsOpen());
        EXPECT_TRUE(log_->Health().Lost());
        EXPECT_TRUE(log_->Health().syncFailed);
        EXPECT_EQ(log_->LossText(), path_ + ": " + c.loss);
    }
}

// Each batch is tried whatever became of the one before: the file holds whole lines only, in the
// order handed in, and every record not among them is counted as lost.
TEST_F(RecordLogTest, FailedWriteLeavesWholeLinesAndLaterBatchesAreTriedAgain) {
    constexpr rlim_t kNone = RLIM_INFINITY;  // the limit lifted: space came back
    struct Batch {
        int32_t records;
        rlim_t limit;
    };
    const struct {
        const char* what;
        double scale;  // 1e297 makes lines of about 1,900 bytes, so one batch spans several writes
        std::vector<Batch> batches;
        bool spaceCameBack;
    } cases[] = {
        {"limit inside the second batch", 1.0, {{50, 8000}, {2000, 8000}, {10, 8000}}, false},
        {"limit inside the first batch", 1.0, {{2000, 777}, {5, 777}}, false},
        {"limit inside one batch of several writes", 1e297, {{2010, 1500000}, {3, 1500000}}, false},
        {"space comes back after a failed batch",
         1.0,
         {{50, 8000}, {2000, 8000}, {10, kNone}, {30, kNone}},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FillBuffer(buffer_, c.scale);
        std::vector<std::string> handedIn;
        log_->OpenScanLog(path_);
        for (const Batch& b : c.batches) {
            std::optional<FileSizeLimit> limit;
            if (b.limit != kNone) {
                limit.emplace(b.limit);
                ASSERT_TRUE(limit->ok());
            }
            Log(b.records);
            for (int32_t k = 0; k < b.records; ++k) handedIn.push_back(ReferenceLine(buffer_, k));
        }
        log_->CloseScanLog();
        const std::string text = ReadFile(path_);
        const LogHealth& h = log_->Health();

        EXPECT_TRUE(h.writeFailed);
        EXPECT_EQ(h.reason, std::strerror(EFBIG));
        EXPECT_TRUE(text.empty() || text.ends_with("\r\n"));
        EXPECT_EQ(CountLines(text), h.recordsWritten);
        EXPECT_EQ(h.recordsWritten + h.recordsLost, static_cast<int64_t>(handedIn.size()));
        EXPECT_GT(h.recordsLost, 0);
        EXPECT_EQ(log_->LossText(), path_ + ": " + std::strerror(EFBIG) + " - " +
                                        std::to_string(h.recordsLost) + " records not logged");
        // The lines in the file are lines handed in, unchanged and in order.
        std::size_t at = 0, next = 0;
        for (std::size_t from = 0; from < text.size();) {
            const std::string line = text.substr(from, text.find("\r\n", from) + 2 - from);
            while (next < handedIn.size() && handedIn[next] != line) ++next;
            ASSERT_LT(next, handedIn.size()) << "line not handed in, or out of order: " << line;
            at = ++next;
            from += line.size();
        }
        if (c.spaceCameBack) {
            // Everything handed in after the space came back is on the disk.
            std::string tail;
            for (const Batch& b : c.batches)
                if (b.limit == kNone) tail += ReferenceText(buffer_, b.records);
            EXPECT_TRUE(text.ends_with(tail));
        } else {
            // Every whole line that fitted under the limit was kept: the next one would not fit.
            const rlim_t limit = c.batches.back().limit;
            EXPECT_LE(text.size(), limit);
            ASSERT_LT(at, handedIn.size());
            EXPECT_GT(text.size() + handedIn[at].size(), limit);
        }
    }
}

// The programs' start-up choice: SIGXFSZ's default action would end the program mid-scan; with
// it ignored the log reports the failed write instead.
TEST_F(RecordLogTest, FileSizeLimitDoesNotEndTheProgram) {
    EXPECT_EXIT(
        {
            signal(SIGXFSZ, SIG_DFL);
            IgnoreFileSizeSignal();
            rlimit limited{};
            getrlimit(RLIMIT_FSIZE, &limited);
            limited.rlim_cur = 1000;
            setrlimit(RLIMIT_FSIZE, &limited);
            FillBuffer(buffer_);
            log_->OpenScanLog(path_);
            Log(100);
            std::_Exit(log_->Health().writeFailed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(RecordLogTest, FileUnderGermanLocaleIsByteIdentical) {
    FillBuffer(buffer_, 1.0);
    log_->OpenScanLog(path_);
    Log(kScanBufferRecords);
    log_->CloseScanLog();
    const std::string inC = ReadFile(path_);

    ScopedLocale german("de_DE.UTF-8");
    if (!german.ok()) {
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (locale-gen de_DE.UTF-8)";
    }
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.3f", 1.5);
    log_->OpenScanLog(path_);
    Log(kScanBufferRecords);
    log_->CloseScanLog();
    german.Restore();

    ASSERT_STREQ(probe, "1,500") << "the locale did not take effect";
    EXPECT_EQ(ReadFile(path_), inC);
}

}  // namespace
