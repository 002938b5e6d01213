// Reading a log back while it is written: the records older than the live plot's ring.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "plot/olderrecords.h"
#include "plot/recordlanes.h"
#include "plot/scanseries.h"
#include "scan/recordlog.h"
#include "support/testfiles.h"

namespace {

// Record n: its number in the integer column, quarters (exact in three decimals) in the doubles.
double Expected(int64_t n, int column) {
    return column == 0 ? static_cast<double>(n) : static_cast<double>(n) * 0.25 + column * 1000;
}

class OlderRecordsTest : public testing::Test {
  protected:
    void SetUp() override { log_.OpenScanLog(path_); }

    // Records [logged_, logged_ + count) to the log, in batches as the tick hands them on.
    void Log(int64_t count) {
        while (count > 0) {
            const auto n = static_cast<int32_t>(std::min<int64_t>(count, kScanBufferRecords));
            for (int32_t k = 0; k < n; ++k) {
                unsigned char* r = buffer_.data() + kLeadBytes + k * kRecordBytes;
                const int64_t x = logged_ + k;
                for (int c = 0; c < kDataTxtColumns; ++c) {
                    const DataTxtColumn& col = kDataTxtColumnTable[static_cast<std::size_t>(c)];
                    if (col.isInt) {
                        const auto i = static_cast<int32_t>(x);
                        std::memcpy(r + col.offset, &i, 4);
                    } else {
                        const double v = Expected(x, c);
                        std::memcpy(r + col.offset, &v, 8);
                    }
                }
            }
            log_.LogScanRecords(buffer_.data(), n);
            logged_ += n;
            count -= n;
        }
    }

    void ExpectLines(const OlderRecords& got, int64_t first, int64_t last) {
        ASSERT_EQ(got.refused, "");
        ASSERT_EQ(got.first, first);
        ASSERT_EQ(got.rows, last - first);
        for (int64_t x = first; x < last; ++x)
            for (int c = 0; c < kDataTxtColumns; ++c)
                ASSERT_EQ(got.values[static_cast<std::size_t>(c * got.rows + (x - first))],
                          Expected(x, c))
                    << "line " << x << " column " << c;
    }

    TempDir dir_;
    std::string path_ = dir_.At("Data.Txt");
    RecordLog log_;
    std::vector<unsigned char> buffer_ = std::vector<unsigned char>(kScanBufferBytes);
    int64_t logged_ = 0;
    OlderRecordLog reader_;
};

TEST_F(OlderRecordsTest, ReadsLinesAsLoggedWhileTheLogGrowsCountingEachLineOnce) {
    Log(50000);  // about 3.6 MB: the index holds several entries
    ExpectLines(reader_.Read(log_.Progress(), 31000, 33500, 16), 31000, 33500);
    const int64_t indexedEnd = reader_.IndexedEnd();
    EXPECT_EQ(indexedEnd, log_.Progress().end);

    // A line end before what was indexed is not read again: counted anew, the lines would not
    // match the records any more.
    const int fd = ::open(path_.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, " ", 1, 100), 1);
    ::close(fd);
    Log(30000);
    ExpectLines(reader_.Read(log_.Progress(), 70000, 80000, 16), 70000, 80000);
    EXPECT_EQ(reader_.IndexedLines(), 80000);
    // Beyond the last line written: what there is.
    ExpectLines(reader_.Read(log_.Progress(), 79990, 90000, 16), 79990, 80000);
}

TEST_F(OlderRecordsTest, ANewScanInTheSameFileIsReadFromItsStart) {
    Log(4000);
    ExpectLines(reader_.Read(log_.Progress(), 3000, 3100, 16), 3000, 3100);
    log_.OpenScanLog(path_);  // emptied, the same file; the next scan outgrows the last
    logged_ = 100000;
    Log(5000);
    const OlderRecords got = reader_.Read(log_.Progress(), 4000, 4001, 16);
    ASSERT_EQ(got.refused, "");
    EXPECT_EQ(got.values[1], Expected(104000, 1));  // one line: its columns side by side
}

TEST_F(OlderRecordsTest, AHalfWrittenLastLineIsNeverRead) {
    Log(3000);
    LogProgress p = log_.Progress();
    const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, " 3000  750.0", 12), 12);  // a line the writer has not ended yet
    ::close(fd);
    ExpectLines(reader_.Read(p, 2900, 3001, 16), 2900, 3000);
    EXPECT_EQ(reader_.IndexedEnd(), p.end);
}

TEST_F(OlderRecordsTest, ExtremesOverWholeBinsLetTheCallerCheckTheRecords) {
    Log(1000);
    const OlderRecords got = reader_.Read(log_.Progress(), 10, 90, 16);
    EXPECT_EQ(got.checkFrom, 16);
    EXPECT_EQ(got.checkTo, 80);
    // Per span of 16 lines, per column.
    ASSERT_EQ(got.extremes.size(), static_cast<std::size_t>(4 * kDataTxtColumns));
    EXPECT_EQ(got.extremes[1].min, Expected(16, 1));
    EXPECT_EQ(got.extremes[3 * kDataTxtColumns + 1].max, Expected(79, 1));

    // A series of the same records agrees; one of other records does not.
    ScanSeries::Limits limits;
    limits.detailCapacity = 64;
    limits.baseBinWidth = 16;
    ScanSeries same(kDataTxtColumns, limits), other(kDataTxtColumns, limits);
    std::vector<double> rows;
    for (int64_t x = 0; x < 1000; ++x)
        for (int c = 0; c < kDataTxtColumns; ++c) rows.push_back(Expected(x, c));
    same.Append(rows.data(), 1000);
    rows[static_cast<std::size_t>(40 * kDataTxtColumns + 2)] += 100;  // record 40, column 3
    other.Append(rows.data(), 1000);
    EXPECT_EQ(CheckAgainstSeries(got, same, 0), "");
    EXPECT_EQ(CheckAgainstSeries(got, other, 0),
              "the log's lines 33 to 48 do not match the records");
    // Numbered from where the plot joined, the same lines are other records.
    EXPECT_NE(CheckAgainstSeries(got, same, 5), "");
}

// What makes the log's lines no longer the records, and what is said.
struct Refusal {
    const char* name;
    std::function<void(const std::string& path, LogProgress& p)> change;
    const char* says;
    bool indexedBefore = true;  // a reader already under way
};

class RefusalTest : public OlderRecordsTest, public testing::WithParamInterface<Refusal> {};

TEST_P(RefusalTest, IsSaidAndNoLineIsRead) {
    Log(5000);
    if (GetParam().indexedBefore) ExpectLines(reader_.Read(log_.Progress(), 10, 20, 16), 10, 20);
    Log(100);
    LogProgress p = log_.Progress();
    GetParam().change(path_, p);
    const OlderRecords got = reader_.Read(p, 4000, 5050, 16);
    EXPECT_NE(got.refused.find(GetParam().says), std::string::npos) << got.refused;
    EXPECT_EQ(got.rows, 0);
}

const Refusal kRefusals[] = {
    {"LostRecord", [](const std::string&, LogProgress& p) { p.lost = 1; },
     "lost 1 records, so its lines no longer number the records"},
    {"Replaced",
     [](const std::string& path, LogProgress&) {
         WriteFile(path + ".new", ReadFile(path));
         ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
     },
     "is no longer the file the scan writes (replaced)", false},
    {"Cut",
     [](const std::string& path, LogProgress&) { ASSERT_EQ(::truncate(path.c_str(), 1000), 0); },
     "is shorter than the scan wrote it"},
    {"LineSplit",
     [](const std::string& path, LogProgress& p) {
         // In a line the reader has not counted yet.
         const int fd = ::open(path.c_str(), O_WRONLY);
         ASSERT_EQ(::pwrite(fd, "\n", 1, static_cast<off_t>(p.end - 40)), 1);
         ::close(fd);
     },
     "holds 5101 lines for 5100 records written"},
    {"NoFile",
     [](const std::string&, LogProgress& p) {
         p.path.clear();
         p.why = "the log goes to standard output";
     },
     "the log goes to standard output"},
};
INSTANTIATE_TEST_SUITE_P(Log, RefusalTest, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LogProgressTest, ALogToStandardOutputOrAFifoCannotBeReadBack) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    RecordLog log;
    log.SetOutputDescriptor(pipeFds[1]);
    log.OpenScanLog("Data.Txt");
    EXPECT_EQ(log.Progress().path, "");
    EXPECT_EQ(log.Progress().why, "the log goes to standard output");
    log.CloseScanLog();
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);

    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.At("fifo").c_str(), 0600), 0);
    const int reader = ::open(dir.At("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    RecordLog fifoLog;
    fifoLog.OpenScanLog(dir.At("fifo"));
    EXPECT_EQ(fifoLog.Progress().path, "");
    EXPECT_NE(fifoLog.Progress().why.find("not a regular file"), std::string::npos);
    fifoLog.CloseScanLog();
    ::close(reader);
}

TEST_F(OlderRecordsTest, TheReaderThreadAnswersTheNewestRequestOnly) {
    Log(20000);
    OlderRecordReader reader;
    reader.Ask(1, log_.Progress(), 100, 200, 16);
    reader.Ask(2, log_.Progress(), 15000, 16000, 16);
    const std::optional<OlderRecords> got = reader.WaitAndTake();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->ticket, 2u);
    ExpectLines(*got, 15000, 16000);
    EXPECT_FALSE(reader.Take().has_value());  // taken once

    reader.Ask(3, log_.Progress(), 100, 200, 16);
    reader.Cancel();
    EXPECT_FALSE(reader.WaitAndTake().has_value());
}

}  // namespace
