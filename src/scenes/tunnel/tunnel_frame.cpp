/*
 * Turns the shown block of tunnel dots into 16-bit screen offsets, then plots and erases dots
 * through two lists that swap roles each frame. The offsets are computed before the block and path
 * position advance, since they are read from that state. The swap happens in the compute step, so
 * the erase that follows finds the previous frame's dots in the old list.
 */
#include <algorithm>
#include <utility>

#include "pc/video_memory.h"
#include "scenes/tunnel/tunnel_dots.h"

namespace scenes {
namespace {

constexpr uint16_t CHUNK_DOTS = 8;  // dots that share one path step
constexpr uint16_t CHUNKS = TUNNEL_DOT_COUNT / CHUNK_DOTS;
constexpr uint32_t LAST_COLUMN = 319;
constexpr uint32_t LAST_ROW_OFFSET = 63680;  // row 199
constexpr uint8_t BLOCKS_IN_CYCLE = 6;
constexpr uint16_t PATH_ADVANCE = 4;

void plot_groups(uint16_t groups) {
    for (uint16_t g = 0; g < groups; ++g) {
        const auto colour = static_cast<uint8_t>(TUNNEL_GROUPS - g);
        for (uint16_t i = g * TUNNEL_GROUP; i < (g + 1) * TUNNEL_GROUP; ++i) {
            // No bounds test is needed: an off-screen entry holds 64000 and lands just past the
            // visible area. Where dots coincide, the later, farther group overwrites the nearer
            // one.
            pc::write_video_8(load_dot_list_entry(new_dot_list, i), colour);
        }
    }
}

}  // namespace

void compute_tunnel_offsets() {
    std::swap(new_dot_list, old_dot_list);
    const uint16_t s = tunnel_path_position;
    const TunnelPathStep origin = load_tunnel_path_step(s);
    // Subtracting the first step keeps the nearest eight dots unshifted. With dx 7 at the origin,
    // a farther step of dx -8 shifts its dots by -15 columns.
    path_origin_dx = static_cast<int16_t>(-origin.dx);
    path_origin_drow = -origin.drow;

    // Locals: the list's byte stores could otherwise alias the globals.
    const uint8_t* const block = tunnel_set_segment + tunnel_block_start;
    uint8_t* const list = new_dot_list;
    const int32_t origin_dx = path_origin_dx;
    const int32_t origin_drow = path_origin_drow;
    for (uint16_t k = 0; k < CHUNKS; ++k) {
        // No wrap is needed: the highest index is 255 + 511 = 766, inside the 768 stored steps.
        const TunnelPathStep step = load_tunnel_path_step(static_cast<uint16_t>(s + k));
        const int32_t column_shift = step.dx + origin_dx;
        const int32_t row_shift = step.drow + origin_drow;
        for (uint16_t slot = k * CHUNK_DOTS; slot < (k + 1) * CHUNK_DOTS; ++slot) {
            const TunnelDot dot = load_tunnel_dot(block, slot);
            const int32_t column = dot.column + column_shift;
            const int32_t row_offset = dot.row_offset + row_shift;
            // Negative values compare as large unsigned ones. Both tests are
            // made for every dot, so the choice needs no jump.
            const bool on_screen = (static_cast<uint32_t>(column) <= LAST_COLUMN) &
                                   (static_cast<uint32_t>(row_offset) <= LAST_ROW_OFFSET);
            const uint16_t offset =
                on_screen ? static_cast<uint16_t>(row_offset + column) : OFFSCREEN_DOT;
            std::memcpy(list + slot * sizeof(uint16_t), &offset, sizeof offset);
        }
    }
}

void advance_tunnel_block() {
    ++tunnel_block_counter;
    if (tunnel_block_counter == BLOCKS_IN_CYCLE) tunnel_block_counter = 0;
    // Counter 3, for example, selects the second set and its second block.
    tunnel_set_segment = tunnel_sets[tunnel_block_counter / 2];
    tunnel_block_start = (tunnel_block_counter % 2) * TUNNEL_BLOCK_BYTES;
    // From 252 the position returns to 0, so one turn takes 64 frames. The stored turns are
    // identical, so the wrap makes no jump.
    tunnel_path_position = (tunnel_path_position + PATH_ADVANCE) % TUNNEL_PATH_TURN;
}

void erase_tunnel_dots() {
    // Covers the full list even when only the near groups were plotted; the other entries just
    // write colour 0 as well.
    for (uint16_t i = 0; i < TUNNEL_DOT_COUNT; ++i) {
        pc::write_video_8(load_dot_list_entry(old_dot_list, i), 0);
    }
}

void plot_tunnel_dots() { plot_groups(TUNNEL_GROUPS); }

void plot_near_tunnel_dots() { plot_groups(std::min(tunnel_groups_left, TUNNEL_GROUPS)); }

}  // namespace scenes
