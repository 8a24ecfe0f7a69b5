// The fixed work blocks that the player and the scenes reuse in turn over the
// run. They exist for the whole run, hold zeros at program start and are never
// allocated; each user names the block it takes and the layout it gives it.
#pragma once

#include <array>
#include <cstdint>

namespace shell {

constexpr uint32_t BIG_BUFFER_BYTES = 65008;
constexpr uint32_t MORPH_BLOCK_BYTES = 44208;
constexpr uint32_t SCENE_WORK_AREA_BYTES = 20000;

// Dot sets 2 and 3 and `work_positions`, the picture palette, the particle
// arrays, tunnel set 1.
alignas(16) inline std::array<uint8_t, BIG_BUFFER_BYTES> big_buffer_1{};
// The player's `sample_staging_buffer` while the module loads; then
// `morph_table_2`, the picture pixels, tunnel set 2.
alignas(16) inline std::array<uint8_t, BIG_BUFFER_BYTES> big_buffer_2{};
// `morph_table_1`, tunnel set 3.
alignas(16) inline std::array<uint8_t, BIG_BUFFER_BYTES> big_buffer_3{};
// Dot set 1 and the grid sets, then `back_buffer`; `tunnel_dot_lists`.
alignas(16) inline std::array<uint8_t, BIG_BUFFER_BYTES> big_buffer_4{};

// The three blocks of their own that hold `morph_table_3`, `morph_table_4`
// and `morph_table_5`.
alignas(16) inline std::array<uint8_t, MORPH_BLOCK_BYTES> morph_block_3{};
alignas(16) inline std::array<uint8_t, MORPH_BLOCK_BYTES> morph_block_4{};
alignas(16) inline std::array<uint8_t, MORPH_BLOCK_BYTES> morph_block_5{};

// `plane_images`, the ball image and `ball_outline_table`, `tunnel_path`.
alignas(16) inline std::array<uint8_t, SCENE_WORK_AREA_BYTES> scene_work_area{};

// A scratch word in which the dot scene's transform and the particle motion
// count their points down; no value passes between them.
inline uint16_t shared_loop_counter = 0;

}  // namespace shell
