#include "scenes/tunnel/tunnel_dots.h"
#include "shell/sine_table.h"

namespace scenes {
namespace {

constexpr uint16_t BLOCK_ANGLE_STEP = 64;  // start angle of one block beyond the last
constexpr uint16_t DOT_ANGLE_STEP = 384;   // entries from one dot to the next
constexpr uint16_t ACCUMULATOR_STEP = 384;
constexpr uint16_t ACCUMULATOR_WRAP = 1016;
constexpr uint16_t ACCUMULATOR_CARRY = 7;  // extra entries each time the accumulator wraps
constexpr uint16_t FAR_DEPTH = 24576;
constexpr uint16_t DEPTH_STEP = 6;
constexpr uint32_t RADIUS_SCALE = 30720;
constexpr uint32_t DEPTH_BIAS = 128;
constexpr uint32_t RADIUS_BIAS = 32;
constexpr int16_t CENTRE_COLUMN = 160;
constexpr int32_t CENTRE_ROW_OFFSET = 32000;  // row 100
constexpr int32_t ROW_BYTES = 320;

// One block, far end first, into slots 4095 down to 0; the accumulator goes
// on from where the block before left it.
void build_tunnel_block(uint8_t* block) {
    uint16_t angle = tunnel_start_angle;
    for (uint16_t n = 0; n < TUNNEL_DOT_COUNT; ++n) {
        tunnel_angle_accumulator += ACCUMULATOR_STEP;
        if (tunnel_angle_accumulator >= ACCUMULATOR_WRAP) {
            tunnel_angle_accumulator -= ACCUMULATOR_WRAP;
            angle += ACCUMULATOR_CARRY;
        }
        const uint32_t depth = FAR_DEPTH - DEPTH_STEP * n;
        const int32_t radius =
            static_cast<int32_t>(RADIUS_SCALE / (depth / 8 + DEPTH_BIAS) + RADIUS_BIAS);
        angle += DOT_ANGLE_STEP;
        if (angle >= shell::SINE_STEPS) angle -= shell::SINE_STEPS;

        const shell::SineEntry entry = shell::sine_table[angle];
        const int32_t x = (radius * entry.cosine) >> 15;
        const int32_t y = (radius * entry.sine) >> 15;
        store_tunnel_dot(
            block, static_cast<uint16_t>(TUNNEL_DOT_COUNT - 1 - n),
            TunnelDot{static_cast<int16_t>(CENTRE_COLUMN + x), ROW_BYTES * y + CENTRE_ROW_OFFSET});
    }
}

}  // namespace

void build_tunnel_sets() {
    tunnel_start_angle = 0;
    for (uint8_t* set : tunnel_sets) {
        tunnel_angle_accumulator = tunnel_start_angle;
        for (tunnel_block_offset = 0; tunnel_block_offset <= TUNNEL_BLOCK_BYTES;
             tunnel_block_offset += TUNNEL_BLOCK_BYTES) {
            build_tunnel_block(set + tunnel_block_offset);
            tunnel_start_angle += BLOCK_ANGLE_STEP;
        }
    }
    tunnel_set_segment = tunnel_sets[0];
    tunnel_block_start = 0;
    tunnel_block_counter = 0;
}

}  // namespace scenes
