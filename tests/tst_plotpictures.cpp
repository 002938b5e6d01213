// Whole pictures of the plot compared pixel for pixel with pictures kept in tests/pictures/:
// the envelope with binned history, NaN shading and infinity bands, shared and flipped axes, a
// fixed range and the trigger's level beyond the scale; a deep zoom drawn through the points on a
// time axis; the followed view's cached columns; an empty series; the amplitude pane, linear and
// in dB over a logarithmic frequency axis, with its peaks. Any change to how the plot is
// painted shows here. SCANBENCH_WRITE_PICTURES=1 writes them anew (after a change meant to alter
// the picture, looked at first).
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

#include "plot/amplitudepanemodel.h"
#include "plot/paintamplitudes.h"
#include "plot/plotrender.h"
#include "plot/scanseries.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Three lanes of smooth signals, with a NaN run and an infinity of each sign in a few places.
ScanSeries Signals(int64_t records, ScanSeries::Limits limits) {
    ScanSeries s(3, limits);
    std::vector<double> rows;
    rows.reserve(static_cast<std::size_t>(records) * 3);
    for (int64_t x = 0; x < records; ++x) {
        const double t = static_cast<double>(x);
        double a = 5000 * std::sin(t / 3000) + 40 * std::sin(t / 7);
        double b = 2 * std::cos(t / 1700);
        double c = 1.5 * std::sin(t / 900) + 0.25 * std::sin(t / 11);
        if (x % 50000 >= 20000 && x % 50000 < 20003) a = kNaN;
        if (x == 1030 || x == 150001) b = kInf;
        if (x == 1045 || x == 170002) c = -kInf;
        if (x == 1020) c = kNaN;
        rows.insert(rows.end(), {a, b, c});
    }
    s.Append(rows.data(), records);
    return s;
}

PlotView Styled() {
    PlotView v;
    v.names = {"A", "B", "C"};
    v.lanes = {LaneStyle{.name = "Position", .unit = "mm", .scale = 0.001},
               LaneStyle{.name = "Current", .unit = "A", .axis = 1},
               LaneStyle{.name = "Current inverted, a long name",
                         .unit = {},
                         .scale = -2,
                         .offset = 1,
                         .axis = 1}};
    v.levelLane = 0;
    v.level = 7.5;  // above the lane's scale: drawn at its edge, said so
    return v;
}

const ScanSeries::Limits kSmallStore{1 << 14, 16, 1 << 12};

struct Scene {
    ScanSeries series;
    PlotView view;
    bool cached = false;
};

Scene Make(const QByteArray& name) {
    if (name == "envelope") {
        Scene s{Signals(200000, kSmallStore), Styled()};
        s.view.x0 = 0;
        s.view.x1 = 200000;
        return s;
    }
    if (name == "points") {
        Scene s{Signals(3000, {}), Styled()};
        s.view.x0 = 1000.3;
        s.view.x1 = 1060.3;
        s.view.period = 5e-5;
        s.view.lanes[0].fixed = true;
        s.view.lanes[0].lo = -2;
        s.view.lanes[0].hi = 2;
        s.view.levelLane = -1;
        return s;
    }
    if (name == "followed") {
        Scene s{Signals(60000, kSmallStore), Styled()};
        // A start on a whole column of the 578 the picture's plot area has.
        const double w = 20000.0 / 578;
        s.view.x0 = std::floor(40000 / w) * w;
        s.view.x1 = s.view.x0 + 20000;
        s.view.xName = "line";
        s.view.xOrigin = 1;
        s.view.lanes[1].hidden = true;
        s.cached = true;
        return s;
    }
    return Scene{ScanSeries(3), Styled()};  // empty
}

QImage Render(const Scene& s, ColumnCache* cache) {
    QImage image(720, 420, QImage::Format_RGB32);
    QPainter p(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    p.setFont(font);
    RenderPlot(p, image.rect(), s.series, s.view, cache);
    return image;
}

QString Kept(const QByteArray& name) {
    return QStringLiteral(SCANBENCH_SOURCE_DIR "/tests/pictures/plot-%1.png")
        .arg(QString::fromLatin1(name));
}

// The picture against the one kept under `name` (or written anew).
void Compare(const QImage& picture, const QByteArray& name) {
    if (qEnvironmentVariableIsSet("SCANBENCH_WRITE_PICTURES")) {
        QVERIFY(picture.save(Kept(name), "PNG"));
        QSKIP("written");
    }
    const QImage kept = QImage(Kept(name)).convertToFormat(QImage::Format_RGB32);
    QVERIFY2(!kept.isNull(), qPrintable(Kept(name)));
    QCOMPARE(picture.size(), kept.size());
    int differ = 0;
    for (int y = 0; y < kept.height(); ++y)
        for (int x = 0; x < kept.width(); ++x) differ += picture.pixel(x, y) != kept.pixel(x, y);
    if (differ > 0)
        picture.save(QDir::current().filePath(
            QStringLiteral("plot-%1-now.png").arg(QString::fromLatin1(name))));
    QCOMPARE(differ, 0);
}

// Three lines on a mean of 2 (one between two bins), 8192 records a second: the pane over them
// under Hann, linear, and under the flat top in dB over a logarithmic frequency axis.
QImage AmplitudePanes() {
    ScanSeries s(1);
    std::vector<double> values(8192);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double t = static_cast<double>(i) / 8192;
        values[i] = 2 + std::sin(2 * std::numbers::pi * 100.5 * t) +
                    0.1 * std::sin(2 * std::numbers::pi * 1000 * t) +
                    0.01 * std::sin(2 * std::numbers::pi * 2500 * t);
    }
    s.Append(values.data(), 8192);
    PlotView view;
    view.names = {"Col 1"};
    view.lanes = {LaneStyle{.name = "Feed", .unit = "mm"}};
    view.x1 = 8192;
    view.period = 1.0 / 8192;
    AmplitudeSources in;
    in.x1 = 8192;
    QImage image(720, 420, QImage::Format_RGB32);
    QPainter p(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    p.setFont(font);
    AmplitudePaneModel m;
    m.Update(s, view, in);
    PaintAmplitudes(p, QRect(0, 0, 720, 210), m, LaneColor(0));
    AmplitudePaneSettings flatTopDb;
    flatTopDb.window = WindowFunction::FlatTop;
    flatTopDb.decibels = true;
    flatTopDb.logFrequency = true;
    m.Set(flatTopDb);
    m.Update(s, view, in);
    PaintAmplitudes(p, QRect(0, 210, 720, 210), m, LaneColor(0));
    return image;
}

}  // namespace

class PlotPictures : public QObject {
    Q_OBJECT

  private slots:
    void samePixels_data() {
        QTest::addColumn<QByteArray>("name");
        for (const char* name : {"envelope", "points", "followed", "empty"})
            QTest::newRow(name) << QByteArray(name);
    }
    void samePixels() {
        QFETCH(QByteArray, name);
        const Scene scene = Make(name);
        ColumnCache cache;
        const QImage picture = Render(scene, scene.cached ? &cache : nullptr);
        Compare(picture, name);
        if (QTest::currentTestFailed()) return;
        // The followed view's second frame takes its complete columns from the cache: the same.
        if (scene.cached) QCOMPARE(Render(scene, &cache), picture);
    }
    void amplitudePaneSamePixels() { Compare(AmplitudePanes(), "amplitudes"); }
};

QTEST_MAIN(PlotPictures)
#include "tst_plotpictures.moc"
