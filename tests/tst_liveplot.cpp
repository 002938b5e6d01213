// The live plot as a subscriber of the record stream: where its axis starts when it is opened
// during a scan, and that a new scan restarts it at once, without waiting for a frame.
#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>
#include <vector>

#include "plot/liveplot.h"
#include "plot/plotwindow.h"
#include "scan/recordstream.h"

class TestLivePlot : public QObject {
    Q_OBJECT

    static PlotWindow* Window() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("LivePlot")) return qobject_cast<PlotWindow*>(w);
        return nullptr;
    }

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

  private:
    QTemporaryDir dir_;
};

QTEST_MAIN(TestLivePlot)
#include "tst_liveplot.moc"
