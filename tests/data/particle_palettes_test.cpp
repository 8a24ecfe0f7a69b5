// The particle stages' palettes: ramps through their key colours.
#include "data/particle_palettes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// A palette entry whose colour is fixed exactly; the entries between two keys are only bounded.
struct Key {
    int index, red, green, blue;
};

// Between neighbouring keys every channel is monotonic, moves by at most 2 an
// entry and stays within one unit of the straight line.
void expect_ramp(const data::ParticlePalette& palette, const std::vector<Key>& keys) {
    // The keys must reach both ends, or some of the 256 entries would go unchecked. A failure here
    // leaves this helper only; the test goes on to the next palette.
    ASSERT_EQ(keys.front().index, 0);
    ASSERT_EQ(keys.back().index, 255);
    for (size_t k = 0; k + 1 < keys.size(); ++k) {
        const Key from = keys[k], to = keys[k + 1];
        const int ends[3][2] = {{from.red, to.red}, {from.green, to.green}, {from.blue, to.blue}};
        // Keys must be listed by rising index: with a span of zero or less the loop over `d` would
        // check nothing.
        const int span = to.index - from.index;
        for (int channel = 0; channel < 3; ++channel) {
            const int a = ends[channel][0], b = ends[channel][1];
            EXPECT_EQ(palette[3 * from.index + channel], a) << "key " << from.index;
            EXPECT_EQ(palette[3 * to.index + channel], b) << "key " << to.index;
            // `d` stops one short of the span, so `next` reaches the closing key at most and never
            // reads beyond entry 255.
            for (int d = 0; d < span; ++d) {
                const int v = palette[3 * (from.index + d) + channel];
                const int next = palette[3 * (from.index + d + 1) + channel];
                const int step = next - v;
                // The steepest stretch below falls from 22 to 0 over 14 entries, about 1.57 an
                // entry, so whole steps of 1 and 2 suffice.
                EXPECT_LE(std::abs(step), 2) << "entry " << from.index + d;
                // Steps of 0 are allowed because most ramps rise or fall by less than one unit an
                // entry.
                EXPECT_TRUE(step == 0 || (step > 0) == (b > a)) << "entry " << from.index + d;
                // |v - line| < 1, in units of 1/span.
                EXPECT_LT(std::abs(v * span - (a * span + (b - a) * d)), span)
                    << "entry " << from.index + d << " channel " << channel;
            }
        }
    }
}

TEST(ParticlePalettes, AreRampsThroughTheirKeys) {
    expect_ramp(data::PARTICLE_PALETTE_1, {{0, 0, 0, 0},
                                           {48, 39, 27, 62},
                                           {95, 61, 62, 62},
                                           {129, 42, 42, 42},
                                           {159, 24, 25, 25},
                                           {183, 44, 40, 53},
                                           {191, 50, 45, 62},
                                           {229, 20, 18, 25},
                                           {255, 0, 0, 0}});
    expect_ramp(data::PARTICLE_PALETTE_2, {{0, 0, 0, 0},
                                           {14, 16, 13, 20},
                                           {24, 26, 22, 34},
                                           {51, 20, 17, 23},
                                           {63, 12, 10, 16},
                                           {77, 17, 15, 21},
                                           {88, 21, 19, 25},
                                           {96, 24, 21, 28},
                                           {143, 30, 28, 32},
                                           {161, 32, 31, 33},
                                           {184, 29, 27, 31},
                                           {219, 24, 21, 28},
                                           {242, 9, 8, 11},
                                           {255, 0, 0, 0}});
    // Red is 0 at the first three keys, so it must be exactly 0 up to entry 49. The last key is 0,
    // 1, 1, not full black.
    expect_ramp(data::PARTICLE_PALETTE_3, {{0, 0, 0, 0},
                                           {28, 0, 22, 25},
                                           {49, 0, 38, 44},
                                           {64, 4, 33, 42},
                                           {127, 20, 14, 33},
                                           {169, 7, 13, 21},
                                           {192, 0, 12, 14},
                                           {255, 0, 1, 1}});
    // From 191 to 205 red holds at 63 while green falls to 0, so orange turns to pure red before
    // the fade to black.
    expect_ramp(data::PARTICLE_PALETTE_4, {{0, 0, 0, 0},
                                           {63, 53, 32, 15},
                                           {127, 53, 53, 1},
                                           {191, 63, 22, 0},
                                           {205, 63, 0, 0},
                                           {255, 0, 0, 0}});
}

}  // namespace
