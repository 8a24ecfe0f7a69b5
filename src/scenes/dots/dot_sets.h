// The dot scene's shapes: five sets of 3600 dots (three from the data file,
// two built as captioned grids) and the five morph tables that pair them.
// All of it is built once in the scene's set-up and lives in the shared work
// blocks.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "data/point3.h"

#include "shell/work_buffers.h"

namespace scenes {

static_assert(std::endian::native == std::endian::little,
              "the data file's words and the blocks' layouts are little-endian");

constexpr uint16_t DOT_COUNT = 3600;

// One dot, as the data file and the carried models hold it.
using Point3 = data::Point3;

// One dot's morph. Each delta is origin minus target, wrapped to 16 bits, so
// delta + target (wrapped) gives the origin back exactly.
struct MorphEntry {
    int16_t delta_x, target_x;
    int16_t delta_y, target_y;
    int16_t delta_z, target_z;
};
static_assert(sizeof(MorphEntry) == 12);
static_assert(offsetof(MorphEntry, delta_y) == 4);
static_assert(offsetof(MorphEntry, target_z) == 10);

constexpr uint32_t DOT_SET_BYTES = DOT_COUNT * sizeof(Point3);          // 21600
constexpr uint32_t MORPH_TABLE_BYTES = DOT_COUNT * sizeof(MorphEntry);  // 43200
static_assert(DOT_SET_BYTES == 21600 && MORPH_TABLE_BYTES == 43200);

using DotSet = std::array<Point3, DOT_COUNT>;
using MorphTable = std::array<MorphEntry, DOT_COUNT>;

// The grid sets: 75 columns of 48 dots, dot index = column * 48 + row.
constexpr uint16_t GRID_COLUMNS = 75;
constexpr uint16_t GRID_ROWS = 48;
constexpr int16_t GRID_SPACING = 56;
static_assert(GRID_COLUMNS * GRID_ROWS == DOT_COUNT);

// Where the sets lie in their blocks during the set-up.
constexpr uint32_t FIRST_FILE_SET_OFFSET = 0;                 // big_buffer_4
constexpr uint32_t CURVED_GRID_SET_OFFSET = DOT_SET_BYTES;    // big_buffer_4
constexpr uint32_t FLAT_GRID_SET_OFFSET = 2 * DOT_SET_BYTES;  // big_buffer_4
constexpr uint32_t SECOND_FILE_SET_OFFSET = 0;                // big_buffer_1
constexpr uint32_t THIRD_FILE_SET_OFFSET = DOT_SET_BYTES;     // big_buffer_1
static_assert(FLAT_GRID_SET_OFFSET + DOT_SET_BYTES <= shell::BIG_BUFFER_BYTES);
static_assert(MORPH_TABLE_BYTES <= shell::MORPH_BLOCK_BYTES);

// The dot set that starts at offset in block. Offset is even and the set
// fits in the block.
inline DotSet& dot_set_at(std::span<uint8_t> block, uint32_t offset) {
    return *reinterpret_cast<DotSet*>(block.subspan(offset, DOT_SET_BYTES).data());
}
// The morph table at the start of block, which holds at least 43200 bytes.
inline MorphTable& morph_table_at(std::span<uint8_t> block) {
    return *reinterpret_cast<MorphTable*>(block.first(MORPH_TABLE_BYTES).data());
}

// The five sets during the set-up: data file chunk 1 and the two grids in
// big_buffer_4, chunks 2 and 3 in big_buffer_1.
inline DotSet& first_file_set = dot_set_at(shell::big_buffer_4, FIRST_FILE_SET_OFFSET);
inline DotSet& curved_grid_set = dot_set_at(shell::big_buffer_4, CURVED_GRID_SET_OFFSET);
inline DotSet& flat_grid_set = dot_set_at(shell::big_buffer_4, FLAT_GRID_SET_OFFSET);
inline DotSet& second_file_set = dot_set_at(shell::big_buffer_1, SECOND_FILE_SET_OFFSET);
inline DotSet& third_file_set = dot_set_at(shell::big_buffer_1, THIRD_FILE_SET_OFFSET);

// Origin to target: first file set to curved grid, curved grid to flat grid,
// flat grid to first file set, first to second file set, second to third.
inline MorphTable& morph_table_1 = morph_table_at(shell::big_buffer_3);
inline MorphTable& morph_table_2 = morph_table_at(shell::big_buffer_2);
inline MorphTable& morph_table_3 = morph_table_at(shell::morph_block_3);
inline MorphTable& morph_table_4 = morph_table_at(shell::morph_block_4);
inline MorphTable& morph_table_5 = morph_table_at(shell::morph_block_5);

// Reads the data file's next 21600 bytes into the set at offset in block.
// Called by the set-up for chunks 1, 2 and 3, in file order.
void read_dot_set(std::span<uint8_t> block, uint32_t offset);

// Fills the set at offset in block with the grid whose glyph dots (bitmap
// byte 0) lie on a sine-bent sheet behind and whose background bends in
// front. Needs `sine_table` built in its full variant.
void build_curved_grid_set(std::span<uint8_t> block, uint32_t offset);

// Fills the set at offset in block with the left-right mirrored grid whose
// glyph dots lie flat at z +1024 and whose background lies flat at z -1024.
void build_flat_grid_set(std::span<uint8_t> block, uint32_t offset);

// Pairs dot i of origin with dot i of target into entry i of destination,
// which overlaps neither set.
void build_morph_table(const DotSet& origin, const DotSet& target, MorphTable& destination);

// Copies a whole set into `work_positions`. The sequence never calls it.
void copy_dot_set_to_work(const DotSet& source);

// Called by the dot scene's set-up: reads the three file sets and builds the
// two grid sets and the five morph tables, interleaved in the scene's order.
void build_dot_shapes();

}  // namespace scenes
