// The ball scene: a chain of XOR-filled discs on sine paths in mode 0Dh, each
// frame's image written into the next of the four planes so that the last
// four frames show at once as a trail in four blues.
#pragma once

#include <array>
#include <cstdint>

#include "scenes/cubes/edge_marking.h"

namespace scenes {

constexpr uint16_t BALL_COUNT = 45;
constexpr uint16_t BALL_SIZE = 64;  // a disc's width and height in pixels

// A disc column's two marks: byte offsets from the disc's top-left byte.
struct BallOutlineEntry {
    uint16_t top_mark;     // 40 x the column's top row
    uint16_t bottom_mark;  // 40 x (the row below the column's lowest set pixel)
};
static_assert(sizeof(BallOutlineEntry) == 4);

// `ball_outline_table`: BALL_SIZE entries, one per disc column, kept in
// `scene_work_area` where the cube scene keeps its plane-1 image, so the
// per-frame clearing of the plane-0 image leaves it alone.
constexpr uint16_t BALL_OUTLINE_TABLE_OFFSET = PLANE_1_IMAGE_OFFSET;
BallOutlineEntry ball_outline_entry(uint16_t column);

// Scene state with its program-start values; the scene runs once per run and
// never resets them.
// Byte offsets into the wave tables (twice the entry, 0..718).
inline uint16_t ball_phase_x1 = 180;
inline uint16_t ball_phase_x2 = 0;
inline uint16_t ball_phase_y1 = 180;
inline uint16_t ball_phase_y2 = 0;
// Disc j's top-left pixel as x + 320 y, x 0..254, y 0..134.
inline std::array<uint16_t, BALL_COUNT> ball_positions{};
inline uint16_t ball_scroll_start = 8000;  // CRTC start address the next frame sets
inline uint16_t ball_frame = 0;            // frames counted
inline uint8_t ball_brightness = 0;        // added to every palette component sent
inline uint8_t trail_palette_counter = 0;  // block counter mod 4 goes to the DAC next
inline uint8_t trail_plane_mask = 0x88;    // map mask of the next frame's plane; rotates right

// Clears both plane images and builds `ball_outline_table` from BALL_PROFILE.
void build_ball_outline();

// Fills `ball_positions` for the current phases, then advances the phases.
void compute_ball_positions();

// XOR-marks one disc's outline into the plane-0 image: `byte_offset` names
// the byte of its top-left pixel, `bit_index` (0..7, 0 the leftmost) the
// pixel within it.
void xor_ball_outline(uint16_t byte_offset, uint8_t bit_index);

// Called by `run_demo` after the cube scene, in the mode 0Dh it left: runs
// until cue 19 or for 6070 frames.
void run_ball_scene();

// One frame's image: clears the plane-0 image, computes the positions, marks
// every disc and fills the image.
void draw_ball_image();

}  // namespace scenes
