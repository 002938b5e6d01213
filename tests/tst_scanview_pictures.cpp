// scanview's pictures as a user makes them: --png --xy with every record counted on its pixel, in
// the colour of its count, the edges of the range inside, NaN left out, and equal scales on
// request; and --png --math with the derived lanes drawn below the log's.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QImage>
#include <cstdlib>
#include <string>

#include "analysis/xydensity.h"
#include "plot/plotrender.h"
#include "tests/support/testfiles.h"
#include "viewer/xypicture.h"

namespace {

int Shell(const std::string& cmd) {
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Lines(int count, const char* col2, const char* col3) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += std::string("    0\t\t") + col2 + "\t\t" + col3 +
               "\t\t0.000\t\t0.000\t\t0.000\t\t0.000\r\n";
    return out;
}

// A 100 x 100 pixel plot: --size with the margins around it.
constexpr int kSide = 100;
const std::string kSize = std::to_string(kSide + XYPictureLayout::kLeft + XYPictureLayout::kRight) +
                          "x" +
                          std::to_string(kSide + XYPictureLayout::kTop + XYPictureLayout::kBottom);

// The picture's pixel of the plot's column and row (row 0 at the top), as 0xffRRGGBB.
uint32_t At(const QImage& image, int column, int row) {
    return image.pixel(XYPictureLayout::kLeft + column, XYPictureLayout::kTop + row);
}

class ScanviewPicture : public testing::Test {
  protected:
    QImage Draw(const std::string& log, const std::string& args) {
        const std::string file = dir_.Write("Data.Txt", log), png = dir_.At("xy.png");
        EXPECT_EQ(Shell("XDG_CONFIG_HOME='" + dir_.At("config") + "' " + SCANVIEW_EXE + " '" +
                        file + "' --png '" + png + "' --size " + kSize + " " + args + " 2>'" +
                        dir_.At("err") + "'"),
                  0)
            << ReadFile(dir_.At("err"));
        return QImage(QString::fromStdString(png));
    }
    TempDir dir_;
};

TEST_F(ScanviewPicture, EachPixelInTheColourOfItsCount) {
    // (0, 0) once, (5, 5) ten times, (10, 10) a hundred times, and a NaN pair: the range is
    // [0, 10] on both axes, a pixel a tenth of a unit.
    const std::string log = Lines(1, "0.000", "0.000") + Lines(10, "5.000", "5.000") +
                            Lines(1, "+NAN", "1.000") + Lines(100, "10.000", "10.000");
    const QImage image = Draw(log, "--xy 2:c3");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(At(image, 0, kSide - 1), DensityColour(1, 100));  // the range's bottom left edge
    EXPECT_EQ(At(image, 50, 50), DensityColour(10, 100));
    EXPECT_EQ(At(image, kSide - 1, 0), DensityColour(100, 100));  // its top right edge
    int coloured = 0;
    for (int row = 0; row < kSide; ++row)
        for (int column = 0; column < kSide; ++column)
            coloured += At(image, column, row) != 0xffffffffu;
    EXPECT_EQ(coloured, 3);
}

TEST_F(ScanviewPicture, EqualScalesWidenTheNarrowerAxis) {
    // x spans 10, y spans 20 on a square plot: x is shown over [-5, 15], so x = 0 stands a
    // quarter of the way across and x = 10 three quarters.
    const std::string log =
        Lines(1, "0.000", "0.000") + Lines(1, "10.000", "20.000") + Lines(1, "5.000", "10.000");
    const QImage equal = Draw(log, "--xy 2:3 --equal");
    ASSERT_FALSE(equal.isNull());
    EXPECT_EQ(At(equal, 25, kSide - 1), DensityColour(1, 1));
    EXPECT_EQ(At(equal, 50, 50), DensityColour(1, 1));
    EXPECT_EQ(At(equal, 75, 0), DensityColour(1, 1));
    // Without it each axis spans its own range.
    const QImage plain = Draw(log, "--xy 2:3");
    EXPECT_EQ(At(plain, 0, kSide - 1), DensityColour(1, 1));
    EXPECT_EQ(At(plain, kSide - 1, 0), DensityColour(1, 1));
}

TEST_F(ScanviewPicture, DerivedLanesAndARange) {
    // Lines 2 to 3 only; y is a derived lane: 2 * c2.
    const std::string log = Lines(1, "7.000", "0.000") + Lines(1, "1.000", "0.000") +
                            Lines(1, "3.000", "0.000") + Lines(1, "9.000", "0.000");
    const QImage image = Draw(log, "--xy 'Col 2:twice' --math 'twice=2*c2' --range 2:3");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(At(image, 0, kSide - 1), DensityColour(1, 1));  // (1, 2)
    EXPECT_EQ(At(image, kSide - 1, 0), DensityColour(1, 1));  // (3, 6)
    int coloured = 0;
    for (int row = 0; row < kSide; ++row)
        for (int column = 0; column < kSide; ++column)
            coloured += At(image, column, row) != 0xffffffffu;
    EXPECT_EQ(coloured, 2);
}

// The pixels of a lane's own colour: its trace.
int TracePixels(const QImage& image, int lane) {
    const QRgb colour = LaneColor(lane).rgb();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = PlotLayout::kLeft; x < image.width(); ++x) n += image.pixel(x, y) == colour;
    return n;
}

TEST_F(ScanviewPicture, DerivedLanesDrawnBelowTheLogs) {
    std::string log;
    for (int i = 0; i < 50; ++i) {
        char line[96];
        std::snprintf(line, sizeof line,
                      "%5i\t\t%.3f\t\t0.000\t\t0.000\t\t0.000\t\t0.000\t\t0.000\r\n", i, i * 0.5);
        log += line;
    }
    const QImage plain = Draw(log, "");
    const QImage derived = Draw(log, "--math 'e[mm]=2*c2' --math 'f=ddt(c2)'");
    ASSERT_FALSE(plain.isNull());
    ASSERT_FALSE(derived.isNull());
    EXPECT_EQ(TracePixels(plain, 7), 0);
    EXPECT_GT(TracePixels(derived, 7), 20);  // e, a ramp across the picture
    EXPECT_GT(TracePixels(derived, 8), 20);  // f, a flat 0.5 after its first line

    // As many derived lanes as a picture holds are drawn; one more is refused, nothing written.
    std::string most, tooMany;
    for (int i = 1; i <= 57; ++i) most += " --math m" + std::to_string(i) + "=c2";
    tooMany = most + " --math m58=c2";
    EXPECT_FALSE(Draw(log, most).isNull());
    const std::string file = dir_.At("Data.Txt"), png = dir_.At("many.png");
    EXPECT_EQ(Shell(std::string(SCANVIEW_EXE) + " '" + file + "' --png '" + png + "'" + tooMany +
                    " 2>'" + dir_.At("err") + "'"),
              2);
    EXPECT_NE(ReadFile(dir_.At("err")).find("at most 57 derived lanes"), std::string::npos)
        << ReadFile(dir_.At("err"));
    EXPECT_FALSE(std::filesystem::exists(png));
}

}  // namespace
