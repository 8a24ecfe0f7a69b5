// The grid sets built from the caption bitmaps, and the morph tables that
// pair two sets.
#include <gtest/gtest.h>

#include <algorithm>

#include "data/grid_bitmaps.h"
#include "scenes/dots/dot_sets.h"
#include "scenes/dots/frame_pipeline.h"
#include "shell/sine_table.h"
#include "support/dot_grids.h"

namespace {

using scenes::DOT_COUNT;
using scenes::GRID_ROWS;
using scenes::Point3;

bool same(Point3 a, Point3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

uint16_t dot_index(uint16_t column, uint16_t row) { return column * GRID_ROWS + row; }

// The smallest rectangle that holds every glyph byte in rows first..last.
struct Box {
    int top = 99, bottom = -1, left = 99, right = -1;
    friend bool operator==(Box, Box) = default;
};
Box glyph_box(const std::array<uint8_t, data::GRID_BITMAP_BYTES>& bitmap, int first, int last) {
    Box box;
    for (int column = 0; column < scenes::GRID_COLUMNS; ++column) {
        for (int row = first; row <= last; ++row) {
            if (bitmap[column * GRID_ROWS + row] != 0) continue;
            box = Box{std::min(box.top, row), std::max(box.bottom, row), std::min(box.left, column),
                      std::max(box.right, column)};
        }
    }
    return box;
}

TEST(DotSets, CaptionsLieWhereTheGridsExpectThem) {
    EXPECT_EQ(glyph_box(data::CURVED_GRID_BITMAP, 0, 23), (Box{2, 21, 2, 55}));
    EXPECT_EQ(glyph_box(data::CURVED_GRID_BITMAP, 24, 47), (Box{26, 45, 8, 69}));
    const Box flat_top = glyph_box(data::FLAT_GRID_BITMAP, 0, 24);
    const Box flat_bottom = glyph_box(data::FLAT_GRID_BITMAP, 25, 47);
    EXPECT_EQ(flat_top.top, 3);
    EXPECT_EQ(flat_top.bottom, 22);
    EXPECT_EQ(flat_bottom.top, 27);
    EXPECT_EQ(flat_bottom.bottom, 44);
}

TEST(DotSets, CurvedGridBendsBackgroundInFrontAndGlyphsBehind) {
    shell::build_sine_table(0);
    scenes::build_curved_grid_set(shell::big_buffer_4, scenes::CURVED_GRID_SET_OFFSET);
    const scenes::DotSet& set = scenes::curved_grid_set;
    // Background dots at the ends and in the middle of the arc; row 24 lies
    // between the caption's two lines.
    EXPECT_TRUE(same(set[dot_index(0, 0)], Point3{-2100, -1344, 1415}));
    EXPECT_TRUE(same(set[dot_index(0, 24)], Point3{-2100, -1344 + 24 * 56, 2047}));
    EXPECT_TRUE(same(set[dot_index(74, 47)], Point3{2044, 1288, 1461}));
    // Every dot, glyph or background, where its column, row and bitmap byte put it.
    const scenes::DotSet model = testing_host::curved_grid_model();
    for (uint16_t i = 0; i < DOT_COUNT; ++i) {
        ASSERT_TRUE(same(set[i], model[i])) << "dot " << i;
    }
    // The set ends exactly at its 21600th byte: the next set's place is untouched.
    EXPECT_EQ(shell::big_buffer_4[scenes::FLAT_GRID_SET_OFFSET], 0);
}

TEST(DotSets, FlatGridIsMirroredWithGlyphsOnTheFrontSheet) {
    constexpr uint32_t BEHIND = scenes::FLAT_GRID_SET_OFFSET + scenes::DOT_SET_BYTES;
    std::fill(shell::big_buffer_4.begin() + BEHIND, shell::big_buffer_4.end(), uint8_t{0x5A});
    scenes::build_flat_grid_set(shell::big_buffer_4, scenes::FLAT_GRID_SET_OFFSET);
    const scenes::DotSet& set = scenes::flat_grid_set;
    EXPECT_TRUE(same(set[dot_index(0, 0)], Point3{2100, -1344, -1024}));
    EXPECT_TRUE(same(set[dot_index(74, 47)], Point3{-2044, 1288, -1024}));
    const scenes::DotSet model = testing_host::flat_grid_model();
    int glyphs = 0;
    for (uint16_t i = 0; i < DOT_COUNT; ++i) {
        glyphs += data::FLAT_GRID_BITMAP[i] == 0;
        ASSERT_TRUE(same(set[i], model[i])) << "dot " << i;
    }
    EXPECT_GT(glyphs, 300);
    // The set ends at its 21600th byte; the rest of the block is as it was.
    EXPECT_TRUE(std::all_of(shell::big_buffer_4.begin() + BEHIND, shell::big_buffer_4.end(),
                            [](uint8_t b) { return b == 0x5A; }));
}

TEST(DotSets, MorphDeltasWrapAndGiveTheOriginBack) {
    scenes::DotSet& origin = scenes::second_file_set;
    scenes::DotSet& target = scenes::third_file_set;
    origin[0] = Point3{30000, -32768, 7};
    target[0] = Point3{-30000, 32767, 7};
    origin[3599] = Point3{-1, 2, -3};
    target[3599] = Point3{4, 5, 6};
    // The table is 43200 bytes of a block of 44208; the rest stays as it was.
    std::fill(shell::morph_block_5.begin() + scenes::MORPH_TABLE_BYTES, shell::morph_block_5.end(),
              uint8_t{0x5A});
    scenes::build_morph_table(origin, target, scenes::morph_table_5);
    EXPECT_TRUE(std::all_of(shell::morph_block_5.begin() + scenes::MORPH_TABLE_BYTES,
                            shell::morph_block_5.end(), [](uint8_t b) { return b == 0x5A; }));
    const scenes::MorphEntry first = scenes::morph_table_5[0];
    EXPECT_EQ(first.delta_x, -5536);
    EXPECT_EQ(first.target_x, -30000);
    EXPECT_EQ(first.delta_y, 1);
    EXPECT_EQ(first.target_y, 32767);
    EXPECT_EQ(first.delta_z, 0);
    EXPECT_EQ(scenes::morph_table_5[3599].delta_z, -9);

    // The table alone gives both sets back.
    const scenes::DotSet origin_copy = origin;
    scenes::current_morph_table = &scenes::morph_table_5;
    scenes::copy_morph_origin();
    for (uint16_t i = 0; i < DOT_COUNT; ++i)
        ASSERT_TRUE(same(scenes::work_positions[i], origin_copy[i]));
    scenes::copy_morph_target();
    for (uint16_t i = 0; i < DOT_COUNT; ++i)
        ASSERT_TRUE(same(scenes::work_positions[i], target[i]));
}

TEST(DotSets, MorphBetweenIdenticalSetsHasNoDeltas) {
    for (uint16_t i = 0; i < DOT_COUNT; ++i) {
        scenes::first_file_set[i] = Point3{static_cast<int16_t>(i), static_cast<int16_t>(-i), 99};
    }
    scenes::build_morph_table(scenes::first_file_set, scenes::first_file_set,
                              scenes::morph_table_3);
    for (const scenes::MorphEntry& e : scenes::morph_table_3) {
        ASSERT_EQ(e.delta_x | e.delta_y | e.delta_z, 0);
    }
}

}  // namespace
