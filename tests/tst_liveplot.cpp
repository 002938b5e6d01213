// The live plot as a subscriber of the record stream: where its axis starts when it is opened
// during a scan, that a new scan restarts it at once, without waiting for a frame, and that
// records older than its ring are read back from the log being written.
#include <QApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plot/liveplot.h"
#include "plot/plotwindow.h"
#include "plot/recordlanes.h"
#include "scan/recordlog.h"
#include "scan/recordstream.h"
#include "tests/support/fakeclock.h"

class TestLivePlot : public QObject {
    Q_OBJECT

    static PlotWindow* Window() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("LivePlot")) return qobject_cast<PlotWindow*>(w);
        return nullptr;
    }

    // Records [first, first + count): doubles with more digits than the log keeps.
    static void Fill(std::vector<unsigned char>& buffer, int64_t first, int32_t count) {
        for (int32_t k = 0; k < count; ++k) {
            unsigned char* r = buffer.data() + kLeadBytes + k * kRecordBytes;
            const int64_t x = first + k;
            for (const PlotLane& lane : kPlotLaneTable) {
                if (lane.isInt) {
                    const auto i = static_cast<int32_t>(x);
                    std::memcpy(r + lane.offset, &i, 4);
                } else {
                    const double v = static_cast<double>(x) * 1.0000371 + lane.offset / 7.0;
                    std::memcpy(r + lane.offset, &v, 8);
                }
            }
        }
    }

    // The words of the log's line `line` (from 1).
    static QStringList LogLine(const QString& path, int64_t line) {
        std::ifstream in(path.toStdString());
        std::string text;
        for (int64_t n = 0; n < line; ++n) std::getline(in, text);
        return QString::fromStdString(text).split(QRegularExpression(QStringLiteral("\\s+")),
                                                  Qt::SkipEmptyParts);
    }

    // A scan of 10,000 records into a log and a live plot whose ring holds 1,024 of them, the
    // view zoomed into records 2,950 .. 3,050.
    struct OldView {
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("Data.Txt"));
        RecordLog log;
        RecordStream stream;
        LivePlot live{ScanSeries::Limits{1024, 8, 512}};
        FakeClock clock;
        PlotWindow* w = nullptr;

        std::vector<unsigned char> buffer = std::vector<unsigned char>(kScanBufferBytes, 0);
        int64_t published = 0;

        void Publish(int32_t count) {
            Fill(buffer, published, count);
            stream.PublishBatch(buffer.data(), count);
            published += count;
        }

        explicit OldView(std::function<LogProgress(const RecordLog&)> progress,
                         double around = 3000) {
            live.ReadOlderFrom([this, progress] { return progress(log); });
            stream.Subscribe(log);
            stream.Subscribe(live);
            log.OpenScanLog(path.toStdString());
            stream.PublishBegin(ScanBegin{});
            live.Show(QStringLiteral("Probe.exe - Live Plot"));
            w = Window();
            w->SetClock(clock);
            for (int k = 0; k < 5; ++k) Publish(2000);
            w->RunFrame();
            w->ShowAll();
            w->Zoom(100, around);
            w->RunFrame();  // asks for the records in view
        }
        ~OldView() {
            live.Close();
            stream.Unsubscribe(live);
        }
    };

  private slots:
    void initTestCase() {
        // The plot's settings file lives there.
        qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
    }

    void aLateJoinIsNumberedAsInTheScanAndANewScanStartsAtLineOne() {
        std::vector<unsigned char> buffer(kScanBufferBytes, 0);
        RecordStream stream;
        stream.PublishBegin(ScanBegin{});
        stream.PublishBatch(buffer.data(), 7);

        LivePlot live;
        stream.Subscribe(live);  // joins at record 7 of the scan
        live.Show(QStringLiteral("Probe.exe - Live Plot"));
        PlotWindow* w = Window();
        QVERIFY(w);
        QCOMPARE(w->View().xOrigin, int64_t{8});  // record 7 is the log's line 8
        stream.PublishBatch(buffer.data(), 3);
        QCOMPARE(w->View().xOrigin, int64_t{8});

        stream.PublishEnd(RecordLedger{});
        stream.PublishBegin(ScanBegin{});
        QCOMPARE(w->View().xOrigin, int64_t{1});

        // Closed and opened again during the next scan: still that scan's numbering.
        live.Close();
        stream.PublishBatch(buffer.data(), 4);
        live.Show(QStringLiteral("Probe.exe - Live Plot"));
        QCOMPARE(Window(), w);
        QCOMPARE(w->View().xOrigin, int64_t{1});
        stream.Unsubscribe(live);
    }

    void zoomedIntoOldRecordsTheLogsValuesAreShownAndExported() {
        OldView v([](const RecordLog& log) { return log.Progress(); });
        QVERIFY(v.w->View().x0 > 2900 && v.w->View().x1 < 3100);
        QCOMPARE(QString::fromStdString(v.w->View().binsNote),
                 QStringLiteral("reading them back from ") + v.path);
        v.live.WaitForOlder();
        v.w->RunFrame();
        QVERIFY(v.w->View().binsNote.empty());

        // The cursors read the values as logged: record 3010 is the log's line 3011.
        v.w->ShowCursors(true);
        v.w->SetCursor(0, 3010);
        v.w->SetCursor(1, 3020);
        const QStringList line = LogLine(v.path, 3011), other = LogLine(v.path, 3021);
        QCOMPARE(line.size(), kDataTxtColumns);
        QVERIFY2(v.w->Readout().contains(
                     QStringLiteral("Col 2: y1 = %1   y2 = %2").arg(line[1], other[1])),
                 qPrintable(v.w->Readout()));

        // The export of the view holds every record in it, each as the log's line.
        const QString csv = v.dir.filePath(QStringLiteral("view.csv"));
        QCOMPARE(v.w->ExportCsv(csv), QString());
        std::ifstream in(csv.toStdString());
        std::string row;
        std::getline(in, row);  // the header
        int rows = 0;
        while (std::getline(in, row)) {
            const QStringList cells = QString::fromStdString(row).split(QLatin1Char(','));
            const QStringList logged = LogLine(v.path, cells[0].toLongLong());
            for (int c = 0; c < kDataTxtColumns; ++c)
                QCOMPARE(cells[c + 1].toDouble(), logged[c].toDouble());
            ++rows;
        }
        QVERIFY(rows >= 90);
    }

    void aViewAcrossOldRecordsAndTheRingIsOneWhileTheScanGoesOn() {
        // The ring holds records 8976 .. 9999; the view is around its first.
        OldView v([](const RecordLog& log) { return log.Progress(); }, 8976);
        v.Publish(400);  // the ring moves on while the read runs
        v.live.WaitForOlder();
        v.w->RunFrame();
        QVERIFY(v.w->View().binsNote.empty());
        v.w->ShowCursors(true);
        v.w->SetCursor(0, 8930);
        v.w->SetCursor(1, 9380);  // left the ring after the read was asked for
        const QStringList a = LogLine(v.path, 8931), b = LogLine(v.path, 9381);
        QVERIFY2(
            v.w->Readout().contains(QStringLiteral("Col 3: y1 = %1   y2 = %2").arg(a[2], b[2])),
            qPrintable(v.w->Readout()));
        v.Publish(100);
        v.w->RunFrame();
        QVERIFY(v.w->View().binsNote.empty());  // nothing asked again
    }

    void aLogThatLostRecordsLeavesTheBinsAndSaysWhy() {
        OldView v([](const RecordLog& log) {
            LogProgress p = log.Progress();
            p.lost = 3;
            return p;
        });
        v.live.WaitForOlder();
        v.w->RunFrame();
        QVERIFY2(v.w->View().binsNote.find("lost 3 records") != std::string::npos,
                 v.w->View().binsNote.c_str());
        v.w->ShowCursors(true);
        v.w->SetCursor(0, 3010);
        QVERIFY2(v.w->Readout().contains(QStringLiteral("Col 2: y1 = ")) &&
                     v.w->Readout().contains(QStringLiteral("..")),
                 qPrintable(v.w->Readout()));  // a bin's range, not a value
    }

  private:
    QTemporaryDir dir_;
};

QTEST_MAIN(TestLivePlot)
#include "tst_liveplot.moc"
