/*
 * Builds both grids with one layout routine, to which each model passes its left edge, its column
 * step and a function for the depth. The sine comes from a single quarter wave of cosines,
 * extended by symmetry.
 */
#include "support/dot_grids.h"

#include <cmath>

#include "data/grid_bitmaps.h"

namespace testing_host {
namespace {

constexpr int32_t QUARTER = 1024;

// trunc(32767 * cos(k * pi / 2048)), k = 0..1024.
int16_t quarter_wave_cosine(int32_t k) {
    return static_cast<int16_t>(std::trunc(32767.0 * std::cos(k * M_PI / 2048.0)));
}

// Dots are stored column by column, and the same index i picks the dot's bitmap entry.
template <typename Depth>
scenes::DotSet grid(int16_t left_x, int16_t x_step, Depth depth) {
    scenes::DotSet set{};
    for (int32_t column = 0; column < scenes::GRID_COLUMNS; ++column) {
        for (int32_t row = 0; row < scenes::GRID_ROWS; ++row) {
            const int32_t i = column * scenes::GRID_ROWS + row;
            set[i] = scenes::Point3{static_cast<int16_t>(left_x + x_step * column),
                                    static_cast<int16_t>(-1344 + 56 * row), depth(row, i)};
        }
    }
    return set;
}

}  // namespace

int16_t full_variant_sine(int32_t entry) {
    // The remainder of a negative number is negative in C++, so 4096 is added: -1 becomes 4095.
    const int32_t i = ((entry % 4096) + 4096) % 4096;
    const int32_t j = i % QUARTER;
    switch (i / QUARTER) {
        case 0:
            return quarter_wave_cosine(QUARTER - j);
        case 1:
            return quarter_wave_cosine(j);
        case 2:
            return static_cast<int16_t>(-quarter_wave_cosine(QUARTER - j));
        default:
            return static_cast<int16_t>(-quarter_wave_cosine(j));
    }
}

scenes::DotSet curved_grid_model() {
    return grid(-2100, 56, [](int32_t row, int32_t i) {
        // The two start entries lie half a turn apart, which negates the sine. In row 0 it is
        // 12539 or -12539; the shift floors these to 391 and -392, giving depths 1415 and -1416.
        const bool glyph = data::CURVED_GRID_BITMAP[i] == 0;
        // The floor of the sine over 32, a sheet 1024 in front or behind.
        const int32_t arc = full_variant_sine((glyph ? 3840 : 1792) - 32 * row) >> 5;
        return static_cast<int16_t>(glyph ? arc - 1024 : arc + 1024);
    });
}

scenes::DotSet flat_grid_model() {
    return grid(2100, -56, [](int32_t, int32_t i) {
        return static_cast<int16_t>(data::FLAT_GRID_BITMAP[i] == 0 ? 1024 : -1024);
    });
}

}  // namespace testing_host
