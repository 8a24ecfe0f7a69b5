// The tunnel's geometry and its drawing: six blocks of 4096 dots built once,
// a closed path that bends the far part of the tunnel, and per frame the
// screen offsets of the shown block written straight into mode-13h video
// memory in 64 shades. Every routine works on the globals below.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "shell/work_buffers.h"

namespace scenes {

constexpr uint16_t TUNNEL_DOT_COUNT = 4096;  // dots of one block and entries of one list
constexpr uint16_t TUNNEL_GROUP = 64;        // dots of one colour group
constexpr uint16_t TUNNEL_GROUPS = TUNNEL_DOT_COUNT / TUNNEL_GROUP;
// Stored for a dot outside the screen: the first byte past the visible 64000.
constexpr uint16_t OFFSCREEN_DOT = 64000;

// One dot of a block, at its place in the six-byte records of a set.
struct [[gnu::packed]] TunnelDot {
    int16_t column;      // 160 + x
    int32_t row_offset;  // 320 * (100 + y); rows -135..331 occur
};
static_assert(sizeof(TunnelDot) == 6);
static_assert(offsetof(TunnelDot, row_offset) == 2);

constexpr uint32_t TUNNEL_BLOCK_BYTES = TUNNEL_DOT_COUNT * sizeof(TunnelDot);
static_assert(2 * TUNNEL_BLOCK_BYTES <= shell::BIG_BUFFER_BYTES);

// The three sets in the order they are shown; each holds its first block,
// then its second, each listing its dots nearest first (slot 0).
inline const std::array<uint8_t*, 3> tunnel_sets{
    shell::big_buffer_1.data(), shell::big_buffer_2.data(), shell::big_buffer_3.data()};

// One step of the path along which the far part of the tunnel bends.
struct [[gnu::packed]] TunnelPathStep {
    int16_t dx;    // column shift, -8..7
    int32_t drow;  // row shift times 320, 320 * -56 .. 320 * 55
};
static_assert(sizeof(TunnelPathStep) == 6);
static_assert(offsetof(TunnelPathStep, drow) == 2);

constexpr uint16_t TUNNEL_PATH_TURN = 256;  // steps of one turn of the path
constexpr uint16_t TUNNEL_PATH_STEPS = 3 * TUNNEL_PATH_TURN;
// Three identical turns at the start of `scene_work_area`.
inline uint8_t* const tunnel_path = shell::scene_work_area.data();
static_assert(TUNNEL_PATH_STEPS * sizeof(TunnelPathStep) <= shell::SCENE_WORK_AREA_BYTES);

// Two lists of 4096 screen offsets (unsigned 16-bit, 320 * row + column or
// OFFSCREEN_DOT) in `big_buffer_4`. Both hold zeros when the scene starts:
// the dot scene leaves its back buffer there cleared.
constexpr uint32_t TUNNEL_DOT_LIST_BYTES = TUNNEL_DOT_COUNT * sizeof(uint16_t);
inline uint8_t* const tunnel_dot_lists = shell::big_buffer_4.data();
// The list of the current frame and that of the frame before.
inline uint8_t* new_dot_list = tunnel_dot_lists;
inline uint8_t* old_dot_list = tunnel_dot_lists + TUNNEL_DOT_LIST_BYTES;

// The set builder's state.
inline uint16_t tunnel_start_angle = 0;        // entries of `sine_table`; +64 after each block
inline uint16_t tunnel_angle_accumulator = 0;  // 0..1015 between dots
inline uint32_t tunnel_block_offset = 0;       // 0 (first block) or TUNNEL_BLOCK_BYTES

// The frame's state.
inline uint8_t* tunnel_set_segment = tunnel_sets[0];  // the set shown
inline uint32_t tunnel_block_start = 0;               // 0 (first block) or TUNNEL_BLOCK_BYTES
inline uint8_t tunnel_block_counter = 0;              // 0..5, place of the shown block in the cycle
inline uint16_t tunnel_path_position = 0;             // the frame's first path step, 0..255
inline int16_t path_origin_dx = 0;                    // minus dx of that step
inline int32_t path_origin_drow = 0;                  // minus drow of that step
inline uint16_t tunnel_groups_left = 0;  // 1..64, groups that plot_near_tunnel_dots draws

// Field by field, so that the loads go straight to registers.
inline TunnelDot load_tunnel_dot(const uint8_t* block, uint16_t slot) {
    const uint8_t* record = block + slot * sizeof(TunnelDot);
    int16_t column;
    int32_t row_offset;
    std::memcpy(&column, record + offsetof(TunnelDot, column), sizeof column);
    std::memcpy(&row_offset, record + offsetof(TunnelDot, row_offset), sizeof row_offset);
    return TunnelDot{column, row_offset};
}
inline void store_tunnel_dot(uint8_t* block, uint16_t slot, TunnelDot dot) {
    std::memcpy(block + slot * sizeof(TunnelDot), &dot, sizeof dot);
}
inline TunnelPathStep load_tunnel_path_step(uint16_t step) {
    TunnelPathStep path_step;
    std::memcpy(&path_step, tunnel_path + step * sizeof(TunnelPathStep), sizeof path_step);
    return path_step;
}
inline uint16_t load_dot_list_entry(const uint8_t* list, uint16_t entry) {
    uint16_t offset;
    std::memcpy(&offset, list + entry * sizeof(uint16_t), sizeof offset);
    return offset;
}

// Once per run, after the reduced `sine_table` is built: fills the six blocks;
// leaves set 1's first block shown and `tunnel_block_counter` 0.
void build_tunnel_sets();
// Once per run, after the reduced `sine_table` is built: fills `tunnel_path`
// and sets `tunnel_path_position` to 0.
void build_tunnel_path();

// Per frame, first: swaps the lists and fills the new one from the shown
// block bent along the path from `tunnel_path_position` on.
void compute_tunnel_offsets();
// Per frame, after the offsets: shows the next block of the six-block cycle
// and moves the path position on by 4 steps.
void advance_tunnel_block();
// Per frame, after a retrace: colour 0 at the 4096 offsets of the old list.
void erase_tunnel_dots();
// Per frame, after the next retrace: the new list in 64 groups, group g in
// colour 64 - g, so the nearest dots are colour 64 and the farthest colour 1.
void plot_tunnel_dots();
// As plot_tunnel_dots, but only the first `tunnel_groups_left` groups.
void plot_near_tunnel_dots();

}  // namespace scenes
