#include "data/logo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

TEST(LogoTest, PictureInColours128To169OnColour0WithComponentsUpTo60) {
    const auto& pixels = data::LOGO_IMAGE.pixels;
    std::set<uint8_t> used(pixels.begin(), pixels.end());
    EXPECT_TRUE(used.count(0));
    for (uint8_t colour : used) {
        if (colour != 0) {
            EXPECT_TRUE(colour >= 128 && colour <= 169) << int(colour);
        }
    }
    EXPECT_GT(used.size(), 30u);  // a gradient, not a flat colour
    // The border rows and columns are background, so the Logo sits on black.
    for (int x = 0; x < data::LOGO_WIDTH; ++x) EXPECT_EQ(pixels[x], 0) << x;
    for (int y = 0; y < data::LOGO_HEIGHT; ++y) EXPECT_EQ(pixels[y * data::LOGO_WIDTH], 0) << y;

    const auto& palette = data::LOGO_IMAGE.palette;
    EXPECT_EQ(*std::max_element(palette.begin(), palette.end()), 60);
    EXPECT_EQ(palette[0] | palette[1] | palette[2], 0);
}

}  // namespace
