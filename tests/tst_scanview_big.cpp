// An hour of recording at the board's top rate: 72 million lines (4.2 GB), written at the
// writer's format by the test itself. scanview draws it whole within 256 MiB of resident memory,
// and a single record's spike in its middle shows in the zoomed-out picture. Needs about 4.3 GB
// of free disk; without it the test says so and is skipped.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <cstdio>
#include <string>
#include <vector>

#include "plot/plotrender.h"
#include "scan/datatxt.h"
#include "scan/recordformat.h"
#include "tests/support/testfiles.h"

namespace {

constexpr int64_t kLines = 72'000'000;
constexpr int64_t kChunkLines = 16'000;  // the file is this chunk of lines, repeated
constexpr int kSpikeLane = 2;            // "Col 3"
constexpr double kSpike = 1e6;           // the other values lie in [0, 1)
constexpr int64_t kMaxResidentBytes = int64_t{256} << 20;
constexpr int kWidth = 1200, kHeight = 800;

// Lines [first, first + kChunkLines) with the values of line k's position in the chunk; the
// line `spike` (if in the chunk) carries the spike.
std::string Chunk(int64_t first, int64_t spike) {
    std::string text;
    std::vector<char> line(kMaxRecordLineChars + kFormatScratch);
    unsigned char record[kRecordBytes] = {};
    for (int64_t k = first; k < first + kChunkLines; ++k) {
        const auto sequence = static_cast<int32_t>(k % kChunkLines);
        std::memcpy(record + kDataTxtColumnTable[0].offset, &sequence, 4);
        for (int c = 1; c < kDataTxtColumns; ++c) {
            double v = static_cast<double>((k * 7 + c) % 1000) / 1000.0;
            if (c == kSpikeLane && k == spike) v = kSpike;
            std::memcpy(record + kDataTxtColumnTable[static_cast<std::size_t>(c)].offset, &v, 8);
        }
        text.append(line.data(), FormatRecordLine(record, line.data()));
    }
    return text;
}

TEST(ScanviewBig, HourLongLogInBoundedMemoryWithItsSpikeVisible) {
    TempDir dir;
    struct statvfs fs {};
    ASSERT_EQ(::statvfs(dir.Path().c_str(), &fs), 0);
    const std::string plain = Chunk(0, -1);
    const int64_t need = static_cast<int64_t>(plain.size()) * (kLines / kChunkLines);
    const auto free = static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
    if (free < need + (int64_t{512} << 20)) {
        std::fprintf(stderr, "SKIPPED: %lld MB free in %s, the log needs %lld MB\n",
                     static_cast<long long>(free >> 20), dir.Path().c_str(),
                     static_cast<long long>(need >> 20));
        GTEST_SKIP() << "not enough free disk for the 4.2 GB log";
    }

    const std::string path = dir.At("Data.Txt");
    const int64_t spikeAt = kLines / 2 + 4321;
    {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        for (int64_t first = 0; first < kLines; first += kChunkLines) {
            const bool spiked = spikeAt >= first && spikeAt < first + kChunkLines;
            const std::string spikeChunk = spiked ? Chunk(first, spikeAt) : std::string();
            const std::string& text = spiked ? spikeChunk : plain;
            ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), out), text.size());
        }
        ASSERT_EQ(std::fclose(out), 0);
    }

    const std::string png = dir.At("out.png");
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl(SCANVIEW_EXE, SCANVIEW_EXE, path.c_str(), "--png", png.c_str(), "--size",
                (std::to_string(kWidth) + "x" + std::to_string(kHeight)).c_str(), nullptr);
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ASSERT_EQ(::wait4(child, &status, 0, &usage), child);
    ::unlink(path.c_str());  // 4.2 GB gone as soon as it has served
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const int64_t peak = static_cast<int64_t>(usage.ru_maxrss) * 1024;
    std::fprintf(stderr, "scanview's peak resident memory: %.1f MiB\n", peak / 1048576.0);
    EXPECT_LE(peak, kMaxResidentBytes);

    // The spike's lane: only the pixel columns at the middle reach its upper half.
    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(png)));
    PlotView view;
    view.x1 = static_cast<double>(kLines);
    const PlotLayout layout(image.rect(), view, kDataTxtColumns);
    const QRect lane = layout.Lane(kSpikeLane);
    std::vector<int> reaching;
    for (int x = lane.left(); x <= lane.right(); ++x) {
        for (int y = lane.top() + 3; y < lane.center().y(); ++y) {
            const QColor c = image.pixelColor(x, y);
            if (std::max({c.red(), c.green(), c.blue()}) -
                    std::min({c.red(), c.green(), c.blue()}) >
                60) {
                reaching.push_back(x);
                break;
            }
        }
    }
    const double middle =
        lane.left() + static_cast<double>(spikeAt) / static_cast<double>(kLines) * lane.width();
    ASSERT_FALSE(reaching.empty()) << "the spike is not in the picture";
    EXPECT_LE(reaching.size(), 2u);
    for (const int x : reaching) EXPECT_NEAR(x, middle, 2.0);
}

}  // namespace
