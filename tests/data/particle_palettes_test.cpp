// The particle stages' palettes: ramps through their key colours.
#include "data/particle_palettes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <span>

namespace {

// Between neighbouring keys every channel is monotonic, moves by at most 2 an
// entry and stays within one unit of the straight line.
void expect_ramp(const data::ParticlePalette& palette, std::span<const data::PaletteKey> keys) {
    ASSERT_EQ(keys.front().index, 0);
    ASSERT_EQ(keys.back().index, 255);
    for (size_t k = 0; k + 1 < keys.size(); ++k) {
        const data::PaletteKey from = keys[k], to = keys[k + 1];
        const int ends[3][2] = {{from.red, to.red}, {from.green, to.green}, {from.blue, to.blue}};
        const int span = to.index - from.index;
        for (int channel = 0; channel < 3; ++channel) {
            const int a = ends[channel][0], b = ends[channel][1];
            EXPECT_EQ(palette[3 * from.index + channel], a) << "key " << int(from.index);
            EXPECT_EQ(palette[3 * to.index + channel], b) << "key " << int(to.index);
            for (int d = 0; d < span; ++d) {
                const int v = palette[3 * (from.index + d) + channel];
                const int next = palette[3 * (from.index + d + 1) + channel];
                const int step = next - v;
                EXPECT_LE(std::abs(step), 2) << "entry " << from.index + d;
                EXPECT_TRUE(step == 0 || (step > 0) == (b > a)) << "entry " << from.index + d;
                // |v - line| < 1, in units of 1/span.
                EXPECT_LT(std::abs(v * span - (a * span + (b - a) * d)), span)
                    << "entry " << from.index + d << " channel " << channel;
            }
        }
    }
}

TEST(ParticlePalettes, AreRampsThroughTheirKeys) {
    expect_ramp(data::PARTICLE_PALETTE_1, data::PARTICLE_PALETTE_1_KEYS);
    expect_ramp(data::PARTICLE_PALETTE_2, data::PARTICLE_PALETTE_2_KEYS);
    expect_ramp(data::PARTICLE_PALETTE_3, data::PARTICLE_PALETTE_3_KEYS);
    expect_ramp(data::PARTICLE_PALETTE_4, data::PARTICLE_PALETTE_4_KEYS);
}

}  // namespace
