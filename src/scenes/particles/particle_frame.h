// One frame of the particle scene: motion and projection, clipping into plane
// places, and the additive blobs drawn straight into the displayed planes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "scenes/particles/particle_scene.h"
#include "shell/work_buffers.h"

namespace scenes {

struct ParticleScreenPos {
    int16_t x;  // screen column
    int16_t y;  // screen row; 0..399 are on the screen
};
static_assert(sizeof(ParticleScreenPos) == 4);

// A blob's place in the four planes of the unchained 320x400 mode.
struct PlotEntry {
    uint16_t offset;  // row * 80 + column / 4, within a plane
    uint8_t plane;    // column mod 4, 0..3
};
static_assert(sizeof(PlotEntry) == 4);
static_assert(offsetof(PlotEntry, plane) == 2);

// Behind `particle_points` in `big_buffer_1`; record i belongs to point i.
constexpr uint32_t PARTICLE_SCREEN_POSITIONS_OFFSET =
    PARTICLE_POINTS_OFFSET + PARTICLE_POINTS * sizeof(ParticlePoint);
constexpr uint32_t PLOT_ENTRIES_OFFSET =
    PARTICLE_SCREEN_POSITIONS_OFFSET + PARTICLE_POINTS * sizeof(ParticleScreenPos);
static_assert(PLOT_ENTRIES_OFFSET + PARTICLE_POINTS * sizeof(PlotEntry) <= shell::BIG_BUFFER_BYTES);

inline std::array<ParticleScreenPos, PARTICLE_POINTS>& particle_screen_positions =
    *reinterpret_cast<std::array<ParticleScreenPos, PARTICLE_POINTS>*>(
        shell::big_buffer_1.data() + PARTICLE_SCREEN_POSITIONS_OFFSET);
inline std::array<PlotEntry, PARTICLE_POINTS>& plot_entries =
    *reinterpret_cast<std::array<PlotEntry, PARTICLE_POINTS>*>(shell::big_buffer_1.data() +
                                                               PLOT_ENTRIES_OFFSET);

// Row 400, column 0: where a clipped point's blob goes, below the shown rows.
constexpr uint16_t OFFSCREEN_PLOT_OFFSET = 32000;

// The blob, 8 columns by 12 rows, 68 pixels: the rows each column covers,
// counted from the blob's top row.
struct BlobColumn {
    uint8_t first_row, last_row;
};
constexpr std::array<BlobColumn, 8> BLOB_COLUMN_ROWS{{
    {4, 7},
    {2, 9},
    {1, 10},
    {0, 11},
    {0, 11},
    {1, 10},
    {2, 9},
    {4, 7},
}};

// Each frame, in this order, for the first `particle_count` points; the reduced
// `sine_table` must be built.
// Advances path_angle and the points' angles, sets the centre and writes the
// projected screen positions.
void move_particles();
// Clips the screen positions and turns them into plot entries.
void compute_plot_entries();
// Adds 1 (mod 256) to the 68 pixels of one blob per plot entry, in the
// unchained mode with write mode 0 and read mode 0.
void plot_particle_blobs();

}  // namespace scenes
