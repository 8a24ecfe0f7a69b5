// The captions of the dot scene's two grid sets: one byte per dot of a grid
// of 75 columns by 48 rows, byte column * 48 + row; 0 makes a glyph dot, any
// other value (1 here) a background dot. Neither has a glyph in its first or
// last row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace data {

constexpr size_t GRID_BITMAP_BYTES = 3600;

// "3600" in rows 2..21 (columns 2..55) over "DOTS" in rows 26..45 (columns
// 8..69), reading normally with columns left to right and rows from the top.
extern const std::array<uint8_t, GRID_BITMAP_BYTES> CURVED_GRID_BITMAP;
// "MAKE" in rows 3..22 over "WAVES" in rows 27..44, reading the same way.
extern const std::array<uint8_t, GRID_BITMAP_BYTES> FLAT_GRID_BITMAP;

}  // namespace data
