// The picture's PNG read back by an independent decoder (Qt's) equals the pixels encoded.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <random>
#include <string>

#include "viewer/pngencode.h"

namespace {

// One parameterised run: its name becomes the instance's suffix, and width, height and padding set
// the buffer's layout.
struct Case {
    const char* name;
    int width, height;
    int paddingWords;  // beyond each row: the encoder must honour the stride
};

class PngEncode : public testing::TestWithParam<Case> {};

TEST_P(PngEncode, DecodesToThePixelsEncoded) {
    const Case c = GetParam();
    // Row pitch in 32-bit words, e.g. odd_with_padding gives 333 + 5 = 338 words, passed below as
    // 1,352 bytes.
    const int stride = c.width + c.paddingWords;
    // Padding words keep this marker, so padding read as pixels makes the decoded picture differ.
    std::vector<uint32_t> pixels(static_cast<std::size_t>(stride) * c.height, 0xDEADBEEF);
    // A fixed seed gives the same noise on every run.
    std::mt19937 rng(3);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            // Flat areas, a gradient and noise: every byte value and every filter difference.
            uint32_t p =
                y < c.height / 3 ? 0xFFFFFFFF : 0xFF000000 | static_cast<uint32_t>(x * 7 + y * 3);
            if (y > 2 * c.height / 3) p = 0xFF000000 | (rng() & 0xFFFFFF);
            pixels[static_cast<std::size_t>(y) * stride + x] = p;
        }
    const std::string png = EncodePng(pixels.data(), c.width, c.height, stride * 4u);
    ASSERT_FALSE(png.empty());
    // Converting to RGB32 lets pixel() compare directly with the opaque words encoded.
    const QImage back =
        QImage::fromData(QByteArray(png.data(), static_cast<qsizetype>(png.size())), "PNG")
            .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(back.isNull());
    ASSERT_EQ(back.width(), c.width);
    ASSERT_EQ(back.height(), c.height);
    int differing = 0;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            differing +=
                back.pixel(x, y) != (pixels[static_cast<std::size_t>(y) * stride + x] | 0xFF000000);
    EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PngEncode,
                         testing::Values(Case{"one_pixel", 1, 1, 0}, Case{"plot", 1200, 800, 0},
                                         Case{"odd_with_padding", 333, 97, 5},
                                         Case{"one_column", 1, 300, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PngEncode, AnEmptyPictureIsNoPng) {
    const uint32_t pixel = 0;
    // A zero width or a zero height gives an empty string, not a PNG.
    EXPECT_TRUE(EncodePng(&pixel, 0, 1, 4).empty());
    EXPECT_TRUE(EncodePng(&pixel, 1, 0, 4).empty());
}

}  // namespace
