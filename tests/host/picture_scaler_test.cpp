/*
 * Scales small numbered pictures into a window buffer and works out independently, pixel by pixel,
 * what each window position should hold. One test covers whole pictures at enlarged, uneven and
 * shrunk sizes, the other a redraw limited to flagged rows. Both also check the bands that the
 * scaler returns, whose end row is exclusive.
 */
#include "host/picture_scaler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A picture whose every pixel differs from its neighbours.
std::vector<uint8_t> numbered_picture(int width, int height) {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Red and green together carry x, since 320 columns do not fit in one byte. Blue wraps
            // in a 400-row picture, where row 256 looks like row 0, but adjacent rows still
            // differ.
            rgb.push_back(static_cast<uint8_t>(x));
            rgb.push_back(static_cast<uint8_t>(x >> 8));
            rgb.push_back(static_cast<uint8_t>(y));
        }
    }
    return rgb;
}

// Red goes in the high byte and blue in the low one, the order expected of the default layout:
// pixel (300, 10) is 44, 1, 10 and packs to 0x2C010A.
uint32_t packed(const std::vector<uint8_t>& rgb, int width, int x, int y) {
    const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 3;
    return uint32_t{rgb[at]} << 16 | uint32_t{rgb[at + 1]} << 8 | rgb[at + 2];
}

// Sampled at the centre of each picture pixel's area, the window gives the
// picture back; and every window pixel shows the picture pixel whose area
// holds its centre.
TEST(PictureScaler, WindowPixelsAreWholePicturePixelsThatSampleBackExactly) {
    struct Case {
        int width, height, view_width, view_height;
    };
    const Case cases[] = {{320, 200, 960, 720},   {320, 400, 960, 720}, {320, 200, 320, 240},
                          {320, 400, 1440, 1080}, {320, 200, 641, 481}, {320, 200, 200, 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " in " << c.view_width
                                        << "x" << c.view_height);
        const std::vector<uint8_t> picture = numbered_picture(c.width, c.height);
        // The one extra element is a guard that must keep its value.
        std::vector<uint32_t> window(size_t(c.view_width) * size_t(c.view_height) + 1, 0xDEADBEEF);
        host::PictureScaler scaler;
        const auto& bands = scaler.scale(picture, c.width, c.height, window.data(), c.view_width,
                                         c.view_width, c.view_height, host::PixelLayout{});
        ASSERT_EQ(bands.size(), 1u);
        EXPECT_EQ(bands[0].first, 0);
        EXPECT_EQ(bands[0].end, c.view_height);
        EXPECT_EQ(window.back(), 0xDEADBEEFu);  // nothing written past the view
        for (int y = 0; y < c.view_height; ++y) {
            for (int x = 0; x < c.view_width; ++x) {
                // The doubled terms express the centre x + 0.5 in whole numbers. In a 641-wide
                // view, x = 320 gives 641 * 320 / 1282 = 160 exactly: a centre on an edge belongs
                // to the pixel after it.
                const int picture_x = (2 * x + 1) * c.width / (2 * c.view_width);
                const int picture_y = (2 * y + 1) * c.height / (2 * c.view_height);
                ASSERT_EQ(window[size_t(y) * size_t(c.view_width) + size_t(x)],
                          packed(picture, c.width, picture_x, picture_y))
                    << x << "," << y;
            }
        }
        if (c.view_width < c.width) continue;  // a shrunk picture cannot give every pixel back
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const int window_x = (2 * x + 1) * c.view_width / (2 * c.width);
                const int window_y = (2 * y + 1) * c.view_height / (2 * c.height);
                ASSERT_EQ(window[size_t(window_y) * size_t(c.view_width) + size_t(window_x)],
                          packed(picture, c.width, x, y))
                    << x << "," << y;
            }
        }
    }
}

TEST(PictureScaler, DrawsOnlyTheWindowRowsOfFlaggedPictureRowsInTheGivenLayout) {
    const std::vector<uint8_t> picture = numbered_picture(4, 4);
    std::vector<uint32_t> window(8 * 8, 0);
    // Each picture row fills two window rows here, so flagged rows 1 and 2 cover window rows 2 to
    // 5, a single band ending at 6.
    const std::vector<uint8_t> rows = {0, 1, 1, 0};
    host::PictureScaler scaler;
    const host::PixelLayout blue_high{0, 8, 24};
    const auto& bands = scaler.scale(picture, 4, 4, window.data(), 8, 8, 8, blue_high, rows);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands[0].first, 2);
    EXPECT_EQ(bands[0].end, 6);
    for (int y = 0; y < 8; ++y) {
        const bool drawn = y >= 2 && y < 6;
        // Column 7 shows picture column 3, so red is 3 at bit 0 and blue, the picture row, sits at
        // bit 24: window row 4 holds 0x02000003. Rows left alone keep the initial 0, which no
        // drawn pixel of this column can equal.
        EXPECT_EQ(window[size_t(y) * 8 + 7], drawn ? (uint32_t{uint8_t(y / 2)} << 24 | 3u) : 0u)
            << y;
    }
}

}  // namespace
