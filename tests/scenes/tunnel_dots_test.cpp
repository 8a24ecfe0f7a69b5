// The tunnel's blocks and path as built from the reduced sine table, and the
// offsets, erase and plot of its frames as video memory shows them.
#include "scenes/tunnel/tunnel_dots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "pc/bios_video.h"
#include "pc/vga.h"
#include "pc/video_memory.h"
#include "shell/sine_table.h"
#include "shell/video_toolkit.h"
#include "support/scripted_host.h"

namespace {

using scenes::TunnelDot;

constexpr int32_t ROW = 320;

// The mode-13h pixel at a screen offset, read without spending time.
uint8_t screen_pixel(uint16_t offset) {
    return pc::vga_plane_byte(static_cast<uint8_t>(offset & 3),
                              static_cast<uint16_t>(offset & 0xFFFC));
}

class TunnelDots : public ::testing::Test {
  protected:
    void SetUp() override {
        pc::bios::set_video_mode(pc::bios::VIDEO_MODE_CHAINED_320X200);
        shell::build_sine_table(1);
        scenes::build_tunnel_sets();
        scenes::build_tunnel_path();
    }
    testing_host::ScriptedPc machine;
};

void expect_dot(const uint8_t* block, uint16_t slot, int16_t column, int32_t row_offset) {
    const TunnelDot dot = scenes::load_tunnel_dot(block, slot);
    // Copies: the packed fields cannot be bound to references.
    const int16_t dot_column = dot.column;
    const int32_t dot_row_offset = dot.row_offset;
    EXPECT_EQ(dot_column, column) << "slot " << slot;
    EXPECT_EQ(dot_row_offset, row_offset) << "slot " << slot;
}

TEST_F(TunnelDots, FirstBlockOfSetOneRunsFromFarSlotsToNearSlots) {
    const uint8_t* block = scenes::tunnel_sets[0];
    expect_dot(block, 4095, 160 + 34, ROW * 119);         // n = 0: angle 384, radius 41
    expect_dot(block, 4094, 160 + 15, ROW * (100 + 33));  // n = 1: angle 768
    expect_dot(block, 4093, 160 - 9, ROW * (100 + 35));  // n = 2: the accumulator wraps, angle 1159
    expect_dot(block, 0, -7, ROW * -89);                 // n = 4095: radius 272, left of the screen
    EXPECT_EQ(scenes::tunnel_set_segment, scenes::tunnel_sets[0]);
    EXPECT_EQ(scenes::tunnel_block_start, 0u);
    EXPECT_EQ(scenes::tunnel_block_counter, 0);
}

TEST_F(TunnelDots, SecondBlockGoesOnWithTheFirstBlocksAccumulator) {
    // Started at 96 (where the first block left it), the accumulator wraps
    // for the fifth time at n = 12: angle 64 + 13 * 384 + 35 = 995. A reload
    // with the block's own start angle would give 988 and column 162.
    const uint8_t* second = scenes::tunnel_sets[0] + scenes::TUNNEL_BLOCK_BYTES;
    expect_dot(second, 4095 - 12, 160 + 1, ROW * (100 + 35));
}

// The farthest dot of each block turns 64 entries further than the block
// before's; each set's accumulator starts at its first block's start angle
// (0, 128, 256), which decides where the first few carries fall. At n = 126
// (slot 3969) set 1's accumulator reaches 1016 exactly, which carries. The
// angle reaches 4096 exactly at n = 338 of set 1's first block and is taken
// as entry 0 (sine 0, cosine 32767: x is radius 42 less one); it stops at
// 4095 at n = 2732 of the second block, whose sine is just below 0.
TEST_F(TunnelDots, EachBlockStartsAtItsOwnAngleAndEachSetAtItsOwnAccumulator) {
    struct Case {
        int block;  // in the order shown: set 1 first, set 1 second, ...
        uint16_t slot;
        int16_t x, y;
    };
    const Case cases[] = {
        {0, 4095, 34, 19},   {1, 4095, 31, 22}, {2, 4095, 28, 25}, {3, 4095, 26, 27},
        {4, 4095, 22, 29},   {5, 4095, 19, 31}, {2, 4083, -3, 35}, {4, 4094, -1, 35},
        {5, 4091, -39, -12}, {0, 3969, 40, -3}, {0, 4095 - 338, 41, 0}, {1, 4095 - 2732, 57, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "block " << c.block);
        const uint8_t* block =
            scenes::tunnel_sets[c.block / 2] + (c.block % 2) * scenes::TUNNEL_BLOCK_BYTES;
        expect_dot(block, c.slot, static_cast<int16_t>(160 + c.x), ROW * (100 + c.y));
    }
}

TEST_F(TunnelDots, PathMakesThreeIdenticalTurns) {
    struct Case {
        uint16_t step;
        int16_t dx;
        int32_t drow;
    };
    for (const Case c :
         {Case{0, 7, 0}, Case{64, 0, ROW * 55}, Case{128, -8, 0}, Case{192, 0, ROW * -56},
          Case{256 + 64, 0, ROW * 55}, Case{512 + 128, -8, 0}, Case{255, 7, ROW * -2},
          Case{256, 7, 0}, Case{511, 7, ROW * -2}, Case{767, 7, ROW * -2}}) {
        const scenes::TunnelPathStep step = scenes::load_tunnel_path_step(c.step);
        const int16_t dx = step.dx;
        const int32_t drow = step.drow;
        EXPECT_EQ(dx, c.dx) << "step " << c.step;
        EXPECT_EQ(drow, c.drow) << "step " << c.step;
    }
    EXPECT_EQ(scenes::tunnel_path_position, 0);
}

TEST_F(TunnelDots, DotsOutsideTheScreenGetTheOffscreenOffset) {
    // Chunk 0 is never shifted; chunk 64 (slots 512..519) at path position 0
    // is shifted by step 64 minus step 0: column -7, row +55.
    struct Case {
        uint16_t slot;
        TunnelDot dot;
        uint16_t offset;
    };
    const Case cases[] = {
        {0, {-1, 32000}, scenes::OFFSCREEN_DOT},
        {1, {320, 32000}, scenes::OFFSCREEN_DOT},
        {2, {100, -320}, scenes::OFFSCREEN_DOT},
        {3, {100, 64000}, scenes::OFFSCREEN_DOT},
        {4, {0, 32000}, 32000},
        {5, {319, 0}, 319},
        {6, {0, 63680}, 63680},
        {7, {319, 63680}, 63999},
        {512, {7, 0}, ROW * 55},
        {513, {6, 0}, scenes::OFFSCREEN_DOT},
        {514, {100, ROW * 144}, 63680 + 93},
        {515, {100, ROW * 145}, scenes::OFFSCREEN_DOT},
        // The last chunk (511) is shifted by step 511 minus step 0: row -2.
        {4095, {100, ROW * 100}, ROW * 98 + 100},
    };
    uint8_t* block = scenes::tunnel_sets[0];
    for (const Case& c : cases) scenes::store_tunnel_dot(block, c.slot, c.dot);
    scenes::compute_tunnel_offsets();
    for (const Case& c : cases) {
        EXPECT_EQ(scenes::load_dot_list_entry(scenes::new_dot_list, c.slot), c.offset)
            << "slot " << c.slot;
    }
}

TEST_F(TunnelDots, BlocksCycleThroughTheSixAndThePathMovesOnByFour) {
    struct Shown {
        int set;
        uint32_t block_start;
    };
    const uint32_t second = scenes::TUNNEL_BLOCK_BYTES;
    const Shown by_counter[6] = {{0, 0}, {0, second}, {1, 0}, {1, second}, {2, 0}, {2, second}};
    for (int frame = 1; frame <= 64; ++frame) {
        scenes::compute_tunnel_offsets();
        scenes::advance_tunnel_block();
        const int counter = frame % 6;
        ASSERT_EQ(scenes::tunnel_block_counter, counter) << "frame " << frame;
        EXPECT_EQ(scenes::tunnel_set_segment, scenes::tunnel_sets[by_counter[counter].set]);
        EXPECT_EQ(scenes::tunnel_block_start, by_counter[counter].block_start);
        EXPECT_EQ(scenes::tunnel_path_position, (4 * frame) % 256);
    }
}

TEST_F(TunnelDots, FirstEraseClearsOnlyOffsetZeroAndEachEraseCoversThePreviousPlot) {
    pc::fill_video_8(0, 9, shell::MODE_13H_SCREEN_BYTES);
    scenes::compute_tunnel_offsets();
    scenes::advance_tunnel_block();
    scenes::erase_tunnel_dots();
    EXPECT_EQ(screen_pixel(0), 0);
    for (uint32_t offset = 1; offset < shell::MODE_13H_SCREEN_BYTES; ++offset) {
        ASSERT_EQ(screen_pixel(static_cast<uint16_t>(offset)), 9) << offset;
    }

    pc::fill_video_8(0, 0, shell::MODE_13H_SCREEN_BYTES);
    scenes::plot_tunnel_dots();
    // Where entries share a pixel the later (farther) one stays: entry i is
    // in group i / 64, colour 64 - i / 64.
    std::map<uint16_t, uint8_t> expected;
    for (uint16_t i = 0; i < scenes::TUNNEL_DOT_COUNT; ++i) {
        const uint16_t offset = scenes::load_dot_list_entry(scenes::new_dot_list, i);
        if (offset != scenes::OFFSCREEN_DOT) expected[offset] = static_cast<uint8_t>(64 - i / 64);
    }
    EXPECT_GT(expected.size(), 2000u);
    for (uint32_t offset = 0; offset < shell::MODE_13H_SCREEN_BYTES; ++offset) {
        const auto it = expected.find(static_cast<uint16_t>(offset));
        ASSERT_EQ(screen_pixel(static_cast<uint16_t>(offset)),
                  it == expected.end() ? 0 : it->second)
            << offset;
    }

    scenes::compute_tunnel_offsets();
    scenes::advance_tunnel_block();
    scenes::erase_tunnel_dots();
    for (uint32_t offset = 0; offset < shell::MODE_13H_SCREEN_BYTES; ++offset) {
        ASSERT_EQ(screen_pixel(static_cast<uint16_t>(offset)), 0) << offset;
    }
}

TEST_F(TunnelDots, OneGroupLeftDrawsOnlyTheNearestDotsInColourSixtyFour) {
    // The nearest group lies wholly off the screen in the built blocks; bring
    // it on the screen, one dot a column of row 50.
    uint8_t* block = scenes::tunnel_sets[0];
    for (uint16_t slot = 0; slot < scenes::TUNNEL_GROUP; ++slot) {
        scenes::store_tunnel_dot(block, slot,
                                 TunnelDot{static_cast<int16_t>(100 + slot), ROW * 50});
    }
    scenes::compute_tunnel_offsets();
    scenes::tunnel_groups_left = 1;
    scenes::plot_near_tunnel_dots();
    std::set<uint16_t> nearest;
    for (uint16_t i = 0; i < scenes::TUNNEL_GROUP; ++i) {
        nearest.insert(scenes::load_dot_list_entry(scenes::new_dot_list, i));
    }
    ASSERT_EQ(nearest.size(), scenes::TUNNEL_GROUP);
    ASSERT_FALSE(nearest.contains(scenes::OFFSCREEN_DOT));
    for (uint32_t offset = 0; offset < shell::MODE_13H_SCREEN_BYTES; ++offset) {
        const uint8_t pixel = screen_pixel(static_cast<uint16_t>(offset));
        if (nearest.contains(static_cast<uint16_t>(offset))) {
            EXPECT_EQ(pixel, 64) << offset;
        } else {
            ASSERT_EQ(pixel, 0) << offset;
        }
    }
}

}  // namespace
