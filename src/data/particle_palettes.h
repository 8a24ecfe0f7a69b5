// The four palettes of the particle scene's stages: ramps through a few key
// colours, computed when the program is built.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace data {

// 256 colours of red, green, blue (0..63), the program's Palette layout.
using ParticlePalette = std::array<uint8_t, 768>;

// A colour the ramp passes through exactly.
struct PaletteKey {
    uint8_t index;
    uint8_t red, green, blue;  // 0..63
};

// Stage 1: blue-violet up to near white, down through grey, up to lavender,
// down to black.
constexpr std::array<PaletteKey, 9> PARTICLE_PALETTE_1_KEYS{{
    {0, 0, 0, 0},
    {48, 39, 27, 62},
    {95, 61, 62, 62},
    {129, 42, 42, 42},
    {159, 24, 25, 25},
    {183, 44, 40, 53},
    {191, 50, 45, 62},
    {229, 20, 18, 25},
    {255, 0, 0, 0},
}};
// Stage 2: a dim greyish mauve, no channel above 34.
constexpr std::array<PaletteKey, 14> PARTICLE_PALETTE_2_KEYS{{
    {0, 0, 0, 0},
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
    {255, 0, 0, 0},
}};
// Stage 3: teal, purple, a dark teal at the end.
constexpr std::array<PaletteKey, 8> PARTICLE_PALETTE_3_KEYS{{
    {0, 0, 0, 0},
    {28, 0, 22, 25},
    {49, 0, 38, 44},
    {64, 4, 33, 42},
    {127, 20, 14, 33},
    {169, 7, 13, 21},
    {192, 0, 12, 14},
    {255, 0, 1, 1},
}};
// Stage 4: brown-orange, yellow, orange, red, black.
constexpr std::array<PaletteKey, 6> PARTICLE_PALETTE_4_KEYS{{
    {0, 0, 0, 0},
    {63, 53, 32, 15},
    {127, 53, 53, 1},
    {191, 63, 22, 0},
    {205, 63, 0, 0},
    {255, 0, 0, 0},
}};

// Between two neighbouring keys each channel is the straight line between
// their values rounded to the nearest integer (halves upward): monotonic,
// within half a unit of the line, and, as no segment is steeper than 2 units
// an entry, changing by 0, 1 or 2 from one entry to the next. The keys start
// at entry 0 and end at entry 255.
template <std::size_t KEYS>
constexpr ParticlePalette make_particle_palette(const std::array<PaletteKey, KEYS>& keys) {
    ParticlePalette palette{};
    for (std::size_t k = 0; k + 1 < KEYS; ++k) {
        const PaletteKey from = keys[k];
        const PaletteKey to = keys[k + 1];
        const int span = to.index - from.index;
        for (int d = 0; d <= span; ++d) {
            const int entry = from.index + d;
            const uint8_t ends[3][2] = {
                {from.red, to.red}, {from.green, to.green}, {from.blue, to.blue}};
            for (int channel = 0; channel < 3; ++channel) {
                // from + (to - from) * d / span, rounded: floor((2 * n + span) / (2 * span))
                // with n = from * span + (to - from) * d, all non-negative.
                const int n = ends[channel][0] * span + (ends[channel][1] - ends[channel][0]) * d;
                palette[3 * entry + channel] = static_cast<uint8_t>((2 * n + span) / (2 * span));
            }
        }
    }
    return palette;
}

extern const ParticlePalette PARTICLE_PALETTE_1;
extern const ParticlePalette PARTICLE_PALETTE_2;
extern const ParticlePalette PARTICLE_PALETTE_3;
extern const ParticlePalette PARTICLE_PALETTE_4;

}  // namespace data
