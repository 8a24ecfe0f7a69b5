// The dot scene's three timer-task routines, called as the timer interrupt
// calls them.
#include <gtest/gtest.h>

#include "player/timer_interrupt.h"
#include "scenes/dots/dot_scene.h"
#include "scenes/dots/frame_pipeline.h"
#include "scenes/dots/rotation.h"
#include "scenes/dots/timer_tasks.h"
#include "shell/sine_table.h"

namespace {

TEST(DotTimerTasks, RotationWrapsEachAngleOnceAtAFullTurn) {
    scenes::angle_step_x = 29;
    scenes::angle_step_y = 30;
    scenes::angle_step_z = 28;
    scenes::angle_x = 16380;
    scenes::angle_y = 16383;
    scenes::angle_z = 0;
    scenes::advance_rotation_angles();
    EXPECT_EQ(scenes::angle_x, 25);
    EXPECT_EQ(scenes::angle_y, 29);
    EXPECT_EQ(scenes::angle_z, 28);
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

}  // namespace
