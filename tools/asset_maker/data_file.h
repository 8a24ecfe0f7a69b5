// KELVORA.DAT: three dot sets, then two pictures with their palettes, one
// after another with no header; words little-endian.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace asset_maker {

constexpr int DOT_COUNT = 3600;
constexpr int DOT_SET_BYTES = DOT_COUNT * 6;
constexpr int DOT_LIMIT = 2000;  // every coordinate of every set lies within +-DOT_LIMIT
constexpr int PICTURE_WIDTH = 320;
constexpr int PICTURE_HEIGHT = 200;
constexpr int PALETTE_BYTES = 768;
constexpr int PICTURE_BYTES = PICTURE_WIDTH * PICTURE_HEIGHT;
constexpr int DATA_FILE_BYTES = 3 * DOT_SET_BYTES + 2 * (PALETTE_BYTES + PICTURE_BYTES);
static_assert(DATA_FILE_BYTES == 194336);

struct Point3 {
    int16_t x, y, z;
};
using DotSet = std::array<Point3, DOT_COUNT>;

// A sphere, a torus and a trefoil knot. Dot i of the sphere sits at column
// i / 48, row i % 48 of a 75 x 48 grid of longitudes and latitudes, the grid
// order of the scene's caption sets; torus and knot are one helix of dots
// that winds 24 dots to a turn along the ring and along the knot.
DotSet make_sphere_set();
DotSet make_torus_set();
DotSet make_knot_set();

// A 320 x 200 picture, one palette index per pixel, rows from the top, with
// its palette of 6-bit components.
struct Picture {
    std::array<uint8_t, PALETTE_BYTES> palette{};
    std::vector<uint8_t> pixels;  // PICTURE_BYTES
};

// Spheres on a checkerboard under an evening sky, ray traced.
Picture render_spheres_picture();
// A view into the Mandelbrot set with smooth colour bands.
Picture render_mandelbrot_picture();

// The whole file.
std::vector<uint8_t> make_data_file();

}  // namespace asset_maker
