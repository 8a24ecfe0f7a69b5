/*
 * Reads three dot shapes from the data file, computes two more from bitmaps, and turns pairs of
 * them into morph tables. `build_dot_shapes` drives the work; both grids share `build_grid` and
 * differ in start, x direction and depth rule. The tables hold full copies of targets and deltas,
 * so the sets are scratch: the frames later reuse their buffers for `work_positions` and
 * `back_buffer`.
 */
#include "scenes/dots/dot_sets.h"

#include <algorithm>

#include "data/grid_bitmaps.h"
#include "scenes/dots/frame_pipeline.h"
#include "shell/data_file.h"
#include "shell/sine_table.h"

namespace scenes {
namespace {

// Half of 48 * 56, negated: rows run from -1344 to 1288, nearly centred on 0.
constexpr int16_t GRID_TOP_Y = -1344;
constexpr int16_t CURVED_GRID_LEFT_X = -2100;
constexpr int16_t FLAT_GRID_LEFT_X = 2100;
constexpr int16_t SHEET_OFFSET_Z = 1024;
// Entries of the sine arc over the rows: the background's at row 0, the
// glyphs' half a turn on, both moving back 32 entries a row.
constexpr int32_t BACKGROUND_ARC_ENTRY = 1792;
constexpr int32_t GLYPH_ARC_ENTRY = 3840;
constexpr int32_t ARC_ENTRIES_PER_ROW = 32;
constexpr int ARC_DEPTH_SHIFT = 5;

int16_t wrap16(int32_t v) { return static_cast<int16_t>(v); }

bool is_glyph(uint8_t bitmap_byte) { return bitmap_byte == 0; }

// Writes the grid in dot-index order, column by column, with x moving by
// x_step a column and z given by depth(row, bitmap byte).
template <typename Depth>
void build_grid(DotSet& set, const std::array<uint8_t, data::GRID_BITMAP_BYTES>& bitmap,
                int16_t left_x, int16_t x_step, Depth depth) {
    uint16_t index = 0;
    int16_t x = left_x;
    for (uint16_t column = 0; column < GRID_COLUMNS; ++column) {
        int16_t y = GRID_TOP_Y;
        for (uint16_t row = 0; row < GRID_ROWS; ++row) {
            // The bitmap shares the dot index, so its bytes also run down each column.
            set[index] = Point3{x, y, depth(row, bitmap[index])};
            y = wrap16(y + GRID_SPACING);
            ++index;
        }
        x = wrap16(x + x_step);
    }
}

}  // namespace

void read_dot_set(std::span<uint8_t> block, uint32_t offset) {
    shell::read_data_file(dot_set_at(block, offset).data(), DOT_SET_BYTES);
}

void build_curved_grid_set(std::span<uint8_t> block, uint32_t offset) {
    build_grid(dot_set_at(block, offset), data::CURVED_GRID_BITMAP, CURVED_GRID_LEFT_X,
               GRID_SPACING, [](uint16_t row, uint8_t byte) {
                   const bool glyph = is_glyph(byte);
                   // Stays within 288..3840 over the 48 rows. At row 24 the background reaches
                   // entry 1024, the sine's peak, giving z near 2047; glyphs reach entry 3072, the
                   // trough, near -2048.
                   const int32_t entry =
                       (glyph ? GLYPH_ARC_ENTRY : BACKGROUND_ARC_ENTRY) - ARC_ENTRIES_PER_ROW * row;
                   const int16_t arc = static_cast<int16_t>(
                       shell::sine_table[static_cast<uint32_t>(entry) % shell::SINE_STEPS].sine >>
                       ARC_DEPTH_SHIFT);
                   return wrap16(glyph ? arc - SHEET_OFFSET_Z : arc + SHEET_OFFSET_Z);
               });
}

void build_flat_grid_set(std::span<uint8_t> block, uint32_t offset) {
    build_grid(dot_set_at(block, offset), data::FLAT_GRID_BITMAP, FLAT_GRID_LEFT_X, -GRID_SPACING,
               [](uint16_t, uint8_t byte) {
                   // Negation promotes to int; the cast keeps the lambda returning int16_t, as the
                   // braces of `Point3` reject narrowing.
                   return is_glyph(byte) ? SHEET_OFFSET_Z : static_cast<int16_t>(-SHEET_OFFSET_Z);
               });
}

void build_morph_table(const DotSet& origin, const DotSet& target, MorphTable& destination) {
    for (uint16_t i = 0; i < DOT_COUNT; ++i) {
        const Point3 o = origin[i];
        const Point3 t = target[i];
        // Wrapping loses nothing at the ends: origin 30000 and target -30000 store delta -5536,
        // and -5536 - 30000 wraps back to 30000.
        destination[i] =
            MorphEntry{wrap16(o.x - t.x), t.x, wrap16(o.y - t.y), t.y, wrap16(o.z - t.z), t.z};
    }
}

// Overwrites `second_file_set`, which occupies the same bytes as `work_positions`.
void copy_dot_set_to_work(const DotSet& source) {
    std::copy(source.begin(), source.end(), work_positions.begin());
}

void build_dot_shapes() {
    read_dot_set(shell::big_buffer_4, FIRST_FILE_SET_OFFSET);
    build_curved_grid_set(shell::big_buffer_4, CURVED_GRID_SET_OFFSET);
    build_morph_table(first_file_set, curved_grid_set, morph_table_1);
    build_flat_grid_set(shell::big_buffer_4, FLAT_GRID_SET_OFFSET);
    build_morph_table(curved_grid_set, flat_grid_set, morph_table_2);
    build_morph_table(flat_grid_set, first_file_set, morph_table_3);
    // Reads continue where the first chunk ended, so their order decides which set gets which
    // chunk.
    read_dot_set(shell::big_buffer_1, SECOND_FILE_SET_OFFSET);
    read_dot_set(shell::big_buffer_1, THIRD_FILE_SET_OFFSET);
    build_morph_table(first_file_set, second_file_set, morph_table_4);
    build_morph_table(second_file_set, third_file_set, morph_table_5);
}

}  // namespace scenes
