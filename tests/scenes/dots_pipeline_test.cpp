// One frame's steps: position sources, ripple, rotation, projection with
// its window and depth colour, and the present.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "pc/bios_video.h"
#include "pc/clock.h"
#include "pc/video_memory.h"
#include "scenes/dots/frame_pipeline.h"
#include "scenes/dots/rotation.h"
#include "shell/sine_table.h"
#include "support/dot_grids.h"
#include "support/scripted_host.h"

namespace {

using scenes::Point3;

constexpr uint32_t CENTRE = 100 * 320 + 160;

// Dot 0 where given; every other dot so far right that it falls outside the
// window at any camera distance.
void put_only_dot(Point3 dot) {
    std::fill(scenes::work_positions.begin(), scenes::work_positions.end(), Point3{32767, 0, 0});
    scenes::work_positions[0] = dot;
}

// The back buffer and the rest of its block, so that a dot below the window
// that lands behind the picture counts too.
void clear_picture() {
    std::fill(shell::big_buffer_4.begin(), shell::big_buffer_4.end(), uint8_t{0});
}

size_t drawn_pixels() {
    return static_cast<size_t>(std::count_if(shell::big_buffer_4.begin(), shell::big_buffer_4.end(),
                                             [](uint8_t b) { return b != 0; }));
}

TEST(DotPipeline, InterpolationTruncatesTowardZero) {
    struct Case {
        int16_t delta, target, r, n, expected;
    };
    const Case cases[] = {
        {-5, 100, 1, 3, 99},  // -5/3 is -1, not the floor -2
        {5, 100, 1, 3, 101},
        {-5536, -30000, 290, 290, 30000},  // r = n: the origin, wrapped
        {-5536, -30000, 0, 290, -30000},   // r = 0: the target
        {32767, 0, 160, 160, 32767},
        {7, 100, 1, 1, 107},  // the shortest morph: r = n is the origin too
        {7, 100, 0, 0, 100},  // no morph at all: the target, never a division by 0
    };
    for (const Case& c : cases) {
        scenes::morph_table_2[7] = scenes::MorphEntry{c.delta, c.target, c.delta, c.target, 0, 0};
        scenes::current_morph_table = &scenes::morph_table_2;
        scenes::morph_remaining = c.r;
        scenes::morph_length = c.n;
        scenes::interpolate_morph();
        EXPECT_EQ(scenes::work_positions[7].x, c.expected) << c.delta << " r " << c.r;
        EXPECT_EQ(scenes::work_positions[7].y, c.expected);
    }
}

// Each source writes dots 0 to 3599 of `work_positions` and nothing behind
// them, from entries 0 to 3599 of the table and nothing behind it.
TEST(DotPipeline, EveryPositionSourceFillsTheFirstAndLastDotAndNoMore) {
    using Source = void (*)();
    struct Case {
        const char* name;
        Source source;
        Point3 first, last;  // from the entries below, r 1 and n 3
    };
    const Case cases[] = {
        {"origin", scenes::copy_morph_origin, {110, -190, 3}, {-5, 30000, 10}},
        {"interpolation", scenes::interpolate_morph, {103, -197, 1}, {-1, 30000, 12}},
        {"target", scenes::copy_morph_target, {100, -200, 0}, {0, 30000, 12}},
    };
    scenes::MorphTable& table = scenes::morph_table_2;
    // What the block holds behind the table, and a dot behind the positions.
    const scenes::MorphEntry beyond_table{1, 2, 3, 4, 5, 6};
    const Point3 beyond_positions{-7, -8, -9};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table[0] = scenes::MorphEntry{10, 100, 10, -200, 3, 0};
        table[3599] = scenes::MorphEntry{-5, 0, 0, 30000, -2, 12};
        std::memcpy(&shell::big_buffer_2[scenes::MORPH_TABLE_BYTES], &beyond_table,
                    sizeof beyond_table);
        std::memcpy(&shell::big_buffer_1[scenes::DOT_SET_BYTES], &beyond_positions,
                    sizeof beyond_positions);
        std::fill(scenes::work_positions.begin(), scenes::work_positions.end(), Point3{9, 9, 9});
        scenes::current_morph_table = &table;
        scenes::morph_remaining = 1;
        scenes::morph_length = 3;
        c.source();
        const auto same = [](Point3 a, Point3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
        EXPECT_TRUE(same(scenes::work_positions[0], c.first));
        EXPECT_TRUE(same(scenes::work_positions[3599], c.last));
        Point3 behind{};
        std::memcpy(&behind, &shell::big_buffer_1[scenes::DOT_SET_BYTES], sizeof behind);
        EXPECT_TRUE(same(behind, beyond_positions));
    }
}

TEST(DotPipeline, RotationMatrixAtTheStartAnglesAndAtZero) {
    shell::build_sine_table(0);
    scenes::work_positions[0] = Point3{1000, 1000, 0};
    scenes::work_positions[1] = Point3{0, 0, 1000};
    scenes::rotate_work_dots();
    // The start angles mirror top to bottom; coordinates come out halved.
    EXPECT_EQ(scenes::rotation_matrix, (scenes::Matrix3{32766, 0, 0, 0, -32767, 0, 0, 0, 32766}));
    EXPECT_EQ(scenes::work_positions[0].x, 499);
    EXPECT_EQ(scenes::work_positions[0].y, -500);
    EXPECT_EQ(scenes::work_positions[0].z, 0);
    EXPECT_EQ(scenes::work_positions[1].z, 499);

    scenes::angle_x = scenes::angle_y = scenes::angle_z = 0;
    scenes::work_positions[0] = Point3{1000, 2000, 3000};
    scenes::rotate_work_dots();
    EXPECT_EQ(scenes::rotation_matrix, (scenes::Matrix3{0, -32766, 0, 0, 0, 32765, 32766, 0, 0}));
    EXPECT_EQ(scenes::work_positions[0].x, -1000);  // floor(-2000 * 32766 / 65536)
    EXPECT_EQ(scenes::work_positions[0].y, 1499);
    EXPECT_EQ(scenes::work_positions[0].z, 499);
}

TEST(DotPipeline, WindowKeepsDotsFromMinus160To159AndMinus100To99) {
    struct Case {
        int16_t x, y;
        bool drawn;
        int32_t column, row;
    };
    // With q = 256 the screen position is the coordinate itself.
    const Case cases[] = {
        {-160, 0, true, 0, 100}, {159, 0, true, 319, 100}, {160, 0, false, 0, 0},
        {-161, 0, false, 0, 0},  {0, -100, true, 160, 0},  {0, 99, true, 160, 199},
        {0, 100, false, 0, 0},   {0, -101, false, 0, 0},
    };
    scenes::camera_distance = 256;
    for (const Case& c : cases) {
        clear_picture();
        put_only_dot(Point3{c.x, c.y, 0});
        scenes::project_and_plot_dots();
        ASSERT_EQ(drawn_pixels(), c.drawn ? 1u : 0u) << c.x << "," << c.y;
        if (c.drawn) {
            EXPECT_EQ(scenes::back_buffer[c.row * 320 + c.column], 128);
        }
    }
    // -1 * 256 / 512 truncates to 0: the centre column, not the one left of it.
    clear_picture();
    scenes::camera_distance = 512;
    put_only_dot(Point3{-1, -1, 0});
    scenes::project_and_plot_dots();
    EXPECT_EQ(scenes::back_buffer[CENTRE], 128);
    // A dot behind the camera goes through the same formula: q = -256.
    clear_picture();
    scenes::camera_distance = 0;
    put_only_dot(Point3{10, 20, 256});
    scenes::project_and_plot_dots();
    EXPECT_EQ(scenes::back_buffer[(100 - 20) * 320 + 160 - 10], 144);
    EXPECT_EQ(drawn_pixels(), 1u);
    // q = 0 is not drawn.
    clear_picture();
    scenes::camera_distance = 300;
    put_only_dot(Point3{0, 0, 300});
    scenes::project_and_plot_dots();
    EXPECT_EQ(drawn_pixels(), 0u);
    // The whole quotient is tested: 32767 * 256 / 128 is 65534, outside,
    // though its low 16 bits are -2. The other dots lie at x 32767.
    clear_picture();
    scenes::camera_distance = 128;
    put_only_dot(Point3{0, 32767, 0});
    scenes::project_and_plot_dots();
    EXPECT_EQ(drawn_pixels(), 0u);
}

TEST(DotPipeline, ColourByDepthWrapsAndTheBrightestDotStays) {
    struct Case {
        int16_t z;
        uint8_t colour;
    };
    const Case cases[] = {{2047, 255}, {2048, 0},    {2063, 0},    {2064, 1},
                          {-2048, 0},  {-2049, 255}, {-2064, 255}, {-2065, 254}};
    scenes::camera_distance = 16000;
    for (const Case& c : cases) {
        clear_picture();
        put_only_dot(Point3{0, 0, c.z});
        scenes::project_and_plot_dots();
        EXPECT_EQ(scenes::back_buffer[CENTRE], c.colour) << c.z;
    }
    // Colours 200 and 130 on one pixel leave 200, in either order.
    for (const bool bright_first : {true, false}) {
        clear_picture();
        put_only_dot(Point3{0, 0, 0});
        scenes::work_positions[bright_first ? 0 : 1] = Point3{0, 0, (200 - 128) * 16};
        scenes::work_positions[bright_first ? 1 : 0] = Point3{0, 0, (130 - 128) * 16};
        scenes::project_and_plot_dots();
        EXPECT_EQ(scenes::back_buffer[CENTRE], 200);
        EXPECT_EQ(drawn_pixels(), 1u);
    }
}

TEST(DotPipeline, RippleMovesOnlyFrontDotsAndAdvancesItsPhases) {
    shell::build_sine_table(0);
    std::fill(scenes::work_positions.begin(), scenes::work_positions.end(), Point3{0, 0, -1});
    scenes::work_positions[0].z = 0;              // column 0, dot 0
    scenes::work_positions[2 * 48 + 4].z = 1000;  // column 2, dot 100
    scenes::ripple_front_dots(shell::big_buffer_1);
    const auto& table = shell::sine_table;
    EXPECT_EQ(scenes::work_positions[0].z, (table[1].sine >> 6) + (table[1].cosine >> 7));
    EXPECT_EQ(scenes::work_positions[100].z,
              1000 + (table[101].sine >> 6) + (table[3].cosine >> 7));
    EXPECT_EQ(scenes::work_positions[1].z, -1);
    EXPECT_EQ(scenes::work_positions[3599].z, -1);

    // The next frame reads 128 entries further on.
    scenes::work_positions[0].z = 0;
    scenes::ripple_front_dots(shell::big_buffer_1);
    EXPECT_EQ(scenes::work_positions[0].z, (table[129].sine >> 6) + (table[129].cosine >> 7));
    EXPECT_EQ(scenes::ripple_phase_column % 16384, 1024);
    EXPECT_EQ(scenes::ripple_phase_dot % 16384, 1024);
}

// Dot k of column c reads the sine of entry (p + k + 1) and the cosine of
// entry (p + c + 1), modulo 4096, p being the phase in entries; the phases move
// on by 128 entries, modulo one turn.
TEST(DotPipeline, RippleReachesTheLastColumnAndWrapsAtTheTurn) {
    const auto cosine = [](int32_t entry) { return testing_host::full_variant_sine(entry + 1024); };
    const auto ripple = [&](int32_t dot_entry, int32_t column_entry) {
        return (testing_host::full_variant_sine(dot_entry) >> 6) + (cosine(column_entry) >> 7);
    };
    struct Case {
        uint16_t phase;  // both phases, in bytes
        int32_t dot_0, dot_3599;
        uint16_t phase_after;
    };
    const Case cases[] = {
        {0, ripple(1, 1), ripple(3600, 75), 512},
        // Dot positions pass the end of the turn inside the frame.
        {2048, ripple(513, 513), ripple(16, 587), 2560},
        // The first positions already lie past it, and so does the next phase.
        {16380, ripple(0, 0), ripple(3599, 74), 508},
    };
    shell::build_sine_table(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        std::fill(scenes::work_positions.begin(), scenes::work_positions.end(), Point3{0, 0, -1});
        scenes::work_positions[0].z = 0;
        scenes::work_positions[3599].z = 0;
        // A front dot behind the 3600 is not one of them.
        const Point3 behind{0, 0, 0};
        std::memcpy(&shell::big_buffer_1[scenes::DOT_SET_BYTES], &behind, sizeof behind);
        scenes::ripple_phase_column = scenes::ripple_phase_dot = c.phase;
        scenes::ripple_front_dots(shell::big_buffer_1);
        EXPECT_EQ(scenes::work_positions[0].z, c.dot_0);
        EXPECT_EQ(scenes::work_positions[3599].z, c.dot_3599);
        EXPECT_EQ(scenes::work_positions[3598].z, -1);
        Point3 after{};
        std::memcpy(&after, &shell::big_buffer_1[scenes::DOT_SET_BYTES], sizeof after);
        EXPECT_EQ(after.z, 0);
        EXPECT_EQ(scenes::ripple_phase_column % 16384, c.phase_after);
        EXPECT_EQ(scenes::ripple_phase_dot % 16384, c.phase_after);
    }
}

TEST(DotPipeline, PresentShowsTheBackBufferAndLeavesItClear) {
    testing_host::ScriptedPc machine;
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_CHAINED_320X200);
    for (uint32_t i = 0; i < scenes::back_buffer.size(); ++i) {
        scenes::back_buffer[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    scenes::present_back_buffer();
    EXPECT_TRUE(std::all_of(scenes::back_buffer.begin(), scenes::back_buffer.end(),
                            [](uint8_t b) { return b == 0; }));
    for (const uint32_t i : {0u, 1u, 2u, 3u, 4u, 31999u, 63996u, 63999u}) {
        EXPECT_EQ(pc::read_video_8(static_cast<uint16_t>(i)), static_cast<uint8_t>(i * 7 + 1)) << i;
    }
    // The bytes behind the picture in big_buffer_4 are not the back buffer's.
    shell::big_buffer_4[64000] = 5;
    const uint64_t first_ns = pc::now_ns();
    scenes::present_back_buffer();
    EXPECT_EQ(shell::big_buffer_4[64000], 5);
    // Each present starts at a retrace: one a refresh.
    EXPECT_NEAR(static_cast<double>(pc::now_ns() - first_ns), 1e9 / 70.086, 1e5);
}

}  // namespace
