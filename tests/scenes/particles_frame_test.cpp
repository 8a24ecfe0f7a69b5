// One frame of the particle scene: motion, clipping and the additive blobs.
#include <gtest/gtest.h>

#include "pc/ports.h"
#include "pc/vga.h"
#include "pc/video_memory.h"
#include "scenes/particles/particle_frame.h"
#include "scenes/particles/particle_scene.h"
#include "shell/sine_table.h"
#include "shell/video_toolkit.h"
#include "support/scripted_host.h"

namespace {

class ParticleFrame : public ::testing::Test {
  protected:
    void SetUp() override {
        shell::build_sine_table(1);
        shell::set_unchained_400_line_mode();
    }
    testing_host::ScriptedPc machine;
};

// The screen pixel at (x, y) of the unchained 320x400 mode.
uint8_t pixel(int x, int y) {
    return pc::vga_plane_byte(static_cast<uint8_t>(x % 4), static_cast<uint16_t>(y * 80 + x / 4));
}

TEST_F(ParticleFrame, Stage1FirstFrame) {
    scenes::init_particle_stage_1();
    scenes::move_particles();
    scenes::compute_plot_entries();
    EXPECT_EQ(scenes::path_angle, 527);
    EXPECT_EQ(scenes::path_centre_x, 204);
    EXPECT_EQ(scenes::path_centre_y, 280);
    EXPECT_EQ(scenes::particle_points[0].polar_angle, 115);
    EXPECT_EQ(scenes::particle_points[0].azimuth, 10);
    EXPECT_EQ(scenes::particle_screen_positions[0].x, 242);
    EXPECT_EQ(scenes::particle_screen_positions[0].y, 281);
    EXPECT_EQ(scenes::plot_entries[0].offset, 281 * 80 + 60);
    EXPECT_EQ(scenes::plot_entries[0].plane, 2);
    EXPECT_EQ(scenes::particle_screen_positions[1].x, 241);
    EXPECT_EQ(scenes::particle_screen_positions[1].y, 281);
    EXPECT_EQ(scenes::plot_entries[1].offset, 281 * 80 + 60);
    EXPECT_EQ(scenes::plot_entries[1].plane, 1);
}

// The centre's shifts round toward minus infinity: -32766 >> 9 and -219 >> 8.
TEST_F(ParticleFrame, Stage2FirstFrameTurnsAzimuthsBackAndLeavesUnusedPoints) {
    scenes::init_particle_stage_2();
    scenes::move_particles();
    scenes::compute_plot_entries();
    EXPECT_EQ(scenes::path_angle, 2053);
    EXPECT_EQ(scenes::path_centre_x, 96);
    EXPECT_EQ(scenes::path_centre_y, 199);
    EXPECT_EQ(scenes::particle_points[0].polar_angle, 233);
    EXPECT_EQ(scenes::particle_points[0].azimuth, 4088);
    EXPECT_EQ(scenes::particle_points[0].radius, 0);
    EXPECT_EQ(scenes::particle_screen_positions[0].x, 96);
    EXPECT_EQ(scenes::particle_screen_positions[0].y, 199);
    EXPECT_EQ(scenes::plot_entries[0].offset, 199 * 80 + 24);
    EXPECT_EQ(scenes::plot_entries[0].plane, 0);
    // Only the first 32 points move: point 32 keeps its set-up angles.
    EXPECT_EQ(scenes::particle_points[32].polar_angle, 128);
    EXPECT_EQ(scenes::particle_points[32].azimuth, 33);
}

// Polar angles go down, azimuths and the path angle up, each kept in 0..4095.
TEST_F(ParticleFrame, AnglesWrapAtAFullTurn) {
    struct Case {
        uint16_t polar, polar_step, polar_after;
        uint16_t azimuth, azimuth_step, azimuth_after;
        uint16_t path, path_step, path_after;
    };
    const Case cases[] = {
        {5, 13, 4088, 4095, 8, 7, 4091, 5, 0},          {13, 13, 0, 4088, 8, 0, 4095, 15, 14},
        {12, 13, 4095, 1, 4087, 4088, 4080, 15, 4095},  {0, 20, 4076, 9, 4087, 0, 0, 5, 5},
        {4095, 23, 4072, 8, 4087, 4095, 4090, 5, 4095},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.polar << ", " << c.azimuth << ", " << c.path);
        scenes::path_angle = c.path;
        scenes::path_step = c.path_step;
        scenes::particle_count = 1;
        scenes::polar_step = c.polar_step;
        scenes::azimuth_step = c.azimuth_step;
        scenes::particle_points[0] = {c.polar, c.azimuth, 100};
        scenes::move_particles();
        EXPECT_EQ(scenes::particle_points[0].polar_angle, c.polar_after);
        EXPECT_EQ(scenes::particle_points[0].azimuth, c.azimuth_after);
        EXPECT_EQ(scenes::particle_points[0].radius, 100);
        EXPECT_EQ(scenes::path_angle, c.path_after);
    }
}

TEST_F(ParticleFrame, PositionsOffTheAcceptedAreaAreParked) {
    struct Case {
        int16_t x, y;
        uint16_t offset;
        uint8_t plane;
    };
    constexpr uint16_t PARKED = scenes::OFFSCREEN_PLOT_OFFSET;
    const Case cases[] = {
        {4, 10, 10 * 80 + 1, 0}, {3, 10, PARKED, 0},      {311, 386, 386 * 80 + 77, 3},
        {312, 10, PARKED, 0},    {100, 387, PARKED, 0},   {-1, 10, PARKED, 0},
        {100, -1, PARKED, 0},    {-300, -300, PARKED, 0}, {5, 0, 1, 1},
    };
    scenes::particle_count = std::size(cases);
    for (size_t i = 0; i < std::size(cases); ++i) {
        scenes::particle_screen_positions[i] = {cases[i].x, cases[i].y};
    }
    // The record after the last counted one stays as it is.
    scenes::particle_screen_positions[std::size(cases)] = {100, 100};
    scenes::plot_entries[std::size(cases)] = {1234, 3};
    scenes::compute_plot_entries();
    EXPECT_EQ(scenes::plot_entries[std::size(cases)].offset, 1234);
    EXPECT_EQ(scenes::plot_entries[std::size(cases)].plane, 3);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(scenes::plot_entries[i].offset, cases[i].offset)
            << cases[i].x << ", " << cases[i].y;
        EXPECT_EQ(scenes::plot_entries[i].plane, cases[i].plane)
            << cases[i].x << ", " << cases[i].y;
    }
}

// Blob rows per column, from the blob's top row.
constexpr int BLOB_FIRST_ROW[8] = {4, 2, 1, 0, 0, 1, 2, 4};

// Two blobs on one entry add 2 over the blob's shape and nothing around it;
// a third at one pixel further left lets a pixel preset to 255 wrap to 0.
TEST_F(ParticleFrame, BlobsAddToThePixelsTheyCoverAndWrap) {
    constexpr int X = 101, Y = 50;  // plane 1: the columns cross a plane 3 to 0 step twice
    pc::outw(pc::SEQ_INDEX, static_cast<uint16_t>(0x01 << 8 | pc::SEQ_MAP_MASK));
    pc::write_video_8(static_cast<uint16_t>((Y + 20 + 5) * 80 + 200 / 4),
                      255);  // (200, 75), plane 0

    scenes::particle_count = 3;
    scenes::plot_entries[0] = {static_cast<uint16_t>(Y * 80 + X / 4), X % 4};
    scenes::plot_entries[1] = scenes::plot_entries[0];
    // Covers (200, 75) with its column 3 (rows 0..11 from row 70).
    scenes::plot_entries[2] = {static_cast<uint16_t>((Y + 20) * 80 + 197 / 4), 197 % 4};
    // Past the count: not drawn.
    scenes::plot_entries[3] = {static_cast<uint16_t>(300 * 80 + 40), 0};
    scenes::plot_particle_blobs();
    EXPECT_EQ(pixel(163, 306), 0);

    for (int y = Y - 2; y < Y + 14; ++y) {
        for (int x = X - 2; x < X + 10; ++x) {
            const int c = x - X, r = y - Y;
            const bool covered =
                c >= 0 && c < 8 && r >= BLOB_FIRST_ROW[c] && r <= 11 - BLOB_FIRST_ROW[c];
            EXPECT_EQ(pixel(x, y), covered ? 2 : 0) << "at " << x << ", " << y;
        }
    }
    EXPECT_EQ(pixel(200, 75), 0);
    EXPECT_EQ(pixel(200, 74), 1);
    EXPECT_EQ(pixel(199, 75), 1);
}

}  // namespace
