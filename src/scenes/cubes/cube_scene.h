// The cube scene: three nested cubes that turn in perspective in mode 0Dh,
// their faces filled by XOR, drawn into one of two pages while the other is
// shown.
#pragma once

#include <array>
#include <cstdint>

#include "data/cube_tables.h"
#include "data/point3.h"
#include "scenes/cubes/edge_marking.h"

namespace scenes {

// The centre of the cubes in the projected plane: column 160, row 100 of the
// screen. Rotated x and y are scaled by PROJECTION_SCALE before the division.
constexpr int16_t CUBE_CENTRE_X = 280;
constexpr int16_t CUBE_CENTRE_Y = 250;
constexpr int32_t PROJECTION_SCALE = 256;

// Scene state with its program-start values; the scene runs once per run and
// never resets them.
inline uint16_t cube_vertex_count = data::CUBE_VERTICES;  // vertices rotated and projected
inline std::array<data::Point3, data::CUBE_VERTICES> rotated_vertices{};
inline std::array<ProjectedVertex, data::CUBE_VERTICES> projected_vertices{};
inline uint16_t cube_distance = 450;      // viewer's distance from the cubes' centre along z
inline uint16_t draw_page = 8000;         // video memory offset of the page drawn next
inline uint16_t shown_page = 0;           // offset of the page on display
inline uint16_t inner_cube_shift = 321;   // x shift of the inner cubes; in the exit, of all
inline uint16_t cube_frame = 0;           // passes counted by the script; 5700 starts the exit
inline uint16_t face_count = 6;           // first records of FACE_TABLE drawn: 6 or 18

// Called by `run_demo` after the particle scene: sets mode 0Dh and runs the
// scene until its exit has run out; returns with mode 0Dh still set.
void run_cube_scene();

// Rotates the first `cube_vertex_count` points of CUBE_MODEL by the three
// angles into `rotated_vertices`.
void rotate_cube_vertices();

// Projects the first `cube_vertex_count` rotated points at `cube_distance`
// into `projected_vertices`.
void project_cube_vertices();

}  // namespace scenes
