// One frame of the dot scene: a position source fills `work_positions` from
// the current morph table, the ripple may bend the front dots, all dots are
// rotated in place, projected into `back_buffer` coloured by depth, and the
// back buffer is shown at the next retrace and cleared.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "scenes/dots/dot_sets.h"
#include "shell/sine_table.h"
#include "shell/video_toolkit.h"
#include "shell/work_buffers.h"

namespace scenes {

// The dots being drawn, at the start of `big_buffer_1` (over the second file
// set once the frames start).
inline DotSet& work_positions = dot_set_at(shell::big_buffer_1, 0);

// The 320x200 picture being drawn, one byte a pixel, rows from the top, at the
// start of `big_buffer_4`. Zero whenever a frame starts.
inline std::span<uint8_t, shell::MODE_13H_SCREEN_BYTES> back_buffer{shell::big_buffer_4.data(),
                                                                    shell::MODE_13H_SCREEN_BYTES};

// The table the position sources read.
inline MorphTable* current_morph_table = &morph_table_1;

// The morph count r, counted down from n to 0 by the morph task, and the
// morph length n (160, 120, 290, 55 or 60).
inline int16_t morph_remaining = 0;
inline int16_t morph_length = 0;

// Byte positions in `sine_table` (4 a step); both grow by 512 after every
// rippled frame and only their value modulo 16384 matters.
inline uint16_t ripple_phase_column = 0;
inline uint16_t ripple_phase_dot = 0;
constexpr uint16_t RIPPLE_PHASE_STEP = 512;

// Row by row, 32768 standing for 1.
using Matrix3 = std::array<int16_t, 9>;
constexpr Matrix3 BASE_MATRIX{32767, 0, 0, 0, 32767, 0, 0, 0, 32767};
// Rebuilt from `BASE_MATRIX` at every rotation.
inline Matrix3 rotation_matrix{};

// The camera's distance D in the projection: 16000 at program start, then the
// camera task's and the script's.
inline int16_t camera_distance = 16000;
// x and y are multiplied by this before the division by D - z.
constexpr int32_t PROJECTION_SCALE = 256;

// Position sources, one per frame: every dot of `work_positions` becomes the
// origin dot of its entry in `current_morph_table`, the point r/n of the way
// back from target to origin (truncated toward zero), or the target dot.
void copy_morph_origin();
void interpolate_morph();
void copy_morph_target();

// Adds the ripple to the z of every dot with z >= 0 of the 3600 dots at the
// start of block (the dot scene passes `big_buffer_1`), then moves both
// ripple phases on.
void ripple_front_dots(std::span<uint8_t> block);

// Rotates `work_positions` in place by the matrix of `angle_x`, `angle_y`
// and `angle_z`.
void rotate_work_dots();

// Builds `rotation_matrix` from the three sines and cosines (Q15) and
// transforms the points in place; every coordinate comes out at half size.
void build_matrix_and_transform(int16_t sine_x, int16_t cosine_x, int16_t sine_y, int16_t cosine_y,
                                int16_t sine_z, int16_t cosine_z, std::span<Point3> points);

// Projects every dot of `work_positions` into `back_buffer`, keeping the
// highest colour on each pixel.
void project_and_plot_dots();

// Waits for the next retrace, then copies `back_buffer` to A000:0000 in
// four-byte units, clearing each unit behind the copy.
void present_back_buffer();

}  // namespace scenes
