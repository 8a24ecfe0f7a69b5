// The ball scene's carried tables: the disc's profile, the two waves that
// place the discs, and the four palette blocks of the trail.
#pragma once

#include <array>
#include <cstdint>

namespace data {

// Row of the top pixel of disc columns 0..31 within the 64x64 disc:
// floor(32 - sqrt(31.5^2 - (31 - i)^2)). Columns 32..63 mirror them.
constexpr std::array<uint8_t, 32> BALL_PROFILE{
    26, 22, 19, 17, 15, 14, 12, 11, 10, 9, 8, 7, 6, 6, 5, 4,
    4,  3,  3,  2,  2,  2,  1,  1,  1,  1, 0, 0, 0, 0, 0, 0,
};

// One turn in degrees. Entry k of the x wave is trunc(64 + 63.5 sin k deg),
// 0..127; of the y wave trunc(34 + 33.5 sin k deg), 0..67; k deg held in
// single precision, which makes entry 180 63 and 33.
constexpr uint16_t BALL_WAVE_ENTRIES = 360;
extern const std::array<int16_t, BALL_WAVE_ENTRIES> BALL_X_WAVE;
extern const std::array<int16_t, BALL_WAVE_ENTRIES> BALL_Y_WAVE;

// Four blocks of 16 DAC colours, red, green, blue (0..63), by pixel value.
// Block f mod 4 goes with the image of frame f in plane 3 - (f mod 4): the
// newest image shows blue 40, the three before it 15, 10 and 5, the
// background 20.
constexpr uint16_t TRAIL_PALETTE_COLOURS = 16;
using TrailPalette = std::array<uint8_t, 3 * TRAIL_PALETTE_COLOURS>;

namespace detail {
constexpr TrailPalette blues(std::array<uint8_t, TRAIL_PALETTE_COLOURS> blue) {
    TrailPalette block{};
    for (uint16_t i = 0; i < TRAIL_PALETTE_COLOURS; ++i) block[3 * i + 2] = blue[i];
    return block;
}
}  // namespace detail

constexpr std::array<TrailPalette, 4> TRAIL_PALETTES{
    detail::blues({20, 15, 10, 15, 5, 15, 10, 15, 40, 40, 40, 40, 40, 40, 40, 40}),
    detail::blues({20, 5, 10, 10, 40, 40, 40, 40, 15, 15, 15, 15, 40, 40, 40, 40}),
    detail::blues({20, 5, 40, 40, 15, 15, 40, 40, 10, 10, 40, 40, 15, 15, 40, 40}),
    detail::blues({20, 40, 15, 40, 10, 40, 15, 40, 5, 40, 15, 40, 10, 40, 15, 40}),
};

}  // namespace data
