// The dot scene's three timer-task routines, called as the timer interrupt
// calls them.
#include <gtest/gtest.h>

#include <array>

#include "player/timer_interrupt.h"
#include "scenes/dots/dot_scene.h"
#include "scenes/dots/frame_pipeline.h"
#include "scenes/dots/rotation.h"
#include "scenes/dots/timer_tasks.h"
#include "shell/sine_table.h"
#include "support/dot_grids.h"

namespace {

TEST(DotTimerTasks, RotationAddsEachStepToItsOwnAngleAndWrapsOnceAtAFullTurn) {
    struct Case {
        std::array<uint16_t, 3> angles, steps;  // x, y, z
        int calls;
        std::array<uint16_t, 3> expected;
    };
    const Case cases[] = {
        {{16380, 16383, 0}, {29, 30, 28}, 1, {25, 29, 28}},
        // The cube scene's start: x and z begin equal and part at once.
        {{0, 4096, 0}, {32, 24, 40}, 1, {32, 4120, 40}},
        {{0, 4096, 0}, {32, 24, 40}, 512, {0, 0, 4096}},
        // A sum of exactly one turn wraps to 0; one below stays.
        {{16352, 16383, 16344}, {32, 1, 40}, 1, {0, 0, 0}},
        {{16351, 16303, 16343}, {32, 80, 40}, 1, {16383, 16383, 16383}},
    };
    for (const Case& c : cases) {
        scenes::angle_x = c.angles[0];
        scenes::angle_y = c.angles[1];
        scenes::angle_z = c.angles[2];
        scenes::angle_step_x = c.steps[0];
        scenes::angle_step_y = c.steps[1];
        scenes::angle_step_z = c.steps[2];
        for (int call = 0; call < c.calls; ++call) scenes::advance_rotation_angles();
        EXPECT_EQ((std::array<uint16_t, 3>{scenes::angle_x, scenes::angle_y, scenes::angle_z}),
                  c.expected)
            << c.angles[0] << "," << c.angles[1] << "," << c.angles[2] << " x" << c.calls;
        EXPECT_EQ((std::array<uint16_t, 3>{scenes::angle_step_x, scenes::angle_step_y,
                                           scenes::angle_step_z}),
                  c.steps);
    }
}

TEST(DotTimerTasks, MorphSwitchesItselfOffAtZero) {
    player::morph_running = 1;
    scenes::morph_remaining = 3;
    scenes::count_down_morph();
    EXPECT_EQ(scenes::morph_remaining, 2);
    EXPECT_EQ(player::morph_running, 1);
    scenes::count_down_morph();
    scenes::count_down_morph();
    EXPECT_EQ(scenes::morph_remaining, 0);
    EXPECT_EQ(player::morph_running, 0);
    // Only a result of exactly 0 switches it off.
    player::morph_running = 1;
    scenes::count_down_morph();
    EXPECT_EQ(scenes::morph_remaining, -1);
    EXPECT_EQ(player::morph_running, 1);
}

TEST(DotTimerTasks, CameraFliesInAndBackOutIn170Calls) {
    shell::build_sine_table(0);
    scenes::camera_flight_phase = scenes::CAMERA_FLIGHT_START;
    player::camera_task_on = 1;
    scenes::angle_step_x = 2;
    int calls = 0;
    int16_t nearest = 32767;
    while (player::camera_task_on == 1 && calls < 1000) {
        const int16_t before = scenes::camera_distance;
        scenes::step_camera_flight();
        ++calls;
        nearest = std::min(nearest, scenes::camera_distance);
        if (calls == 1) {
            EXPECT_EQ(scenes::camera_flight_phase, 16354);
            EXPECT_EQ(scenes::camera_distance, 17942);
        }
        if (calls == 128) {
            EXPECT_EQ(scenes::camera_distance, 1560);
        }
        if (calls == 129) {
            EXPECT_EQ(scenes::camera_flight_phase, 12270);
            EXPECT_EQ(scenes::camera_distance, 1660);
        }
        if (calls == 169) {
            EXPECT_EQ(scenes::camera_distance, 3158);
        }
        if (calls >= 2 && calls <= 128) {
            EXPECT_LE(scenes::camera_distance, before) << calls;
        }
        if (calls >= 130 && calls <= 169) {
            EXPECT_GE(scenes::camera_distance, before) << calls;
        }
        // The steps stay the scene's until the flight is over.
        if (calls < 170) {
            EXPECT_EQ(scenes::angle_step_x, 2);
        }
    }
    EXPECT_EQ(calls, 170);
    EXPECT_EQ(nearest, 1560);
    EXPECT_EQ(scenes::camera_distance, 3158);  // the last call leaves it
    EXPECT_EQ(scenes::angle_step_x, 18);
    EXPECT_EQ(scenes::angle_step_y, 20);
    EXPECT_EQ(scenes::angle_step_z, 17);
}

// One call from a phase at, just above and just below each of the course's
// two thresholds: 8 more off from 12290 (3002h) up, the end below 11778
// (2E02h). Phases are 2 above a multiple of 4, as on the course.
TEST(DotTimerTasks, CameraCallAtEachSideOfTheTurnAndTheEnd) {
    // A quarter of the cosine's magnitude plus 1560, for a negative cosine.
    const auto after_turn = [](int32_t entry) {
        const int32_t cosine = testing_host::full_variant_sine(entry + 1024);
        return static_cast<int16_t>(-cosine / 4 + 1560);
    };
    struct Case {
        uint16_t phase;
        uint16_t phase_after;
        int16_t distance;  // 1234: left as it was
        bool still_on;
    };
    const Case cases[] = {
        {16386, 16354, 17942, true},             // the first call of the flight
        {12294, 12274, after_turn(3065), true},  // 32 back to entry 3065, 12 on
        {12290, 12270, 1660, true},              // 32 back to entry 3064, 12 on
        {12286, 12274, after_turn(3065), true},  // 24 back to entry 3065, 12 on
        {11806, 11794, after_turn(2945), true},  // 24 back to entry 2945, 12 on
        {11802, 11790, 3158, true},              // 11778 is not below the end
        {11798, 11774, 1234, false},             // 11774 is
    };
    shell::build_sine_table(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        scenes::camera_flight_phase = c.phase;
        scenes::camera_distance = 1234;
        player::camera_task_on = 1;
        scenes::angle_step_x = scenes::angle_step_y = scenes::angle_step_z = 5;
        scenes::step_camera_flight();
        EXPECT_EQ(scenes::camera_flight_phase, c.phase_after);
        EXPECT_EQ(scenes::camera_distance, c.distance);
        EXPECT_EQ(player::camera_task_on, c.still_on ? 1 : 0);
        // The steps stay until the flight ends, which sets 18, 20, 17.
        const std::array<uint16_t, 3> steps =
            c.still_on ? std::array<uint16_t, 3>{5, 5, 5} : std::array<uint16_t, 3>{18, 20, 17};
        EXPECT_EQ((std::array<uint16_t, 3>{scenes::angle_step_x, scenes::angle_step_y,
                                           scenes::angle_step_z}),
                  steps);
    }
}

}  // namespace
