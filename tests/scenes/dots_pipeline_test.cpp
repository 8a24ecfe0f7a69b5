// One frame's steps: position sources, ripple, rotation, projection with
// its window and depth colour, and the present.
#include <gtest/gtest.h>

#include <algorithm>

#include "pc/bios_video.h"
#include "pc/clock.h"
#include "pc/video_memory.h"
#include "scenes/dots/frame_pipeline.h"
#include "scenes/dots/rotation.h"
#include "shell/sine_table.h"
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
