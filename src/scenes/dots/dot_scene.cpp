#include "scenes/dots/dot_scene.h"

#include <algorithm>
#include <type_traits>

#include "data/dot_palette.h"
#include "player/timer_interrupt.h"
#include "scenes/dots/frame_pipeline.h"
#include "scenes/dots/rotation.h"
#include "shell/music_cue.h"
#include "shell/palette_effects.h"
#include "shell/sine_table.h"
#include "shell/video_toolkit.h"
#include "shell/work_buffers.h"

namespace scenes {

static_assert(std::is_same_v<shell::Palette, std::remove_const_t<decltype(data::DOT_PALETTE)>>,
              "the carried dot palette is a Palette");

namespace {

constexpr uint16_t FULL_SINE_VARIANT = 0;
constexpr uint8_t SET_UP_DONE_CUE = 1;
constexpr uint8_t FRAMES_START_CUE = 2;
constexpr uint8_t END_OF_MORPH = 0;

constexpr PositionSource ORIGIN = PositionSource::origin;
constexpr PositionSource BETWEEN = PositionSource::interpolation;
constexpr PositionSource TARGET = PositionSource::target;

constexpr StepSetting keep{StepChange::keep, 0};
constexpr StepSetting set(int16_t value) { return {StepChange::set, value}; }
constexpr StepSetting add(int16_t value) { return {StepChange::add, value}; }

void apply_step(uint16_t& step, StepSetting setting) {
    switch (setting.change) {
        case StepChange::keep:
            break;
        case StepChange::set:
            step = static_cast<uint16_t>(setting.value);
            break;
        case StepChange::add:
            step = static_cast<uint16_t>(step + setting.value);
            break;
    }
}

void draw_frame(const DotStage& stage) {
    switch (stage.source) {
        case PositionSource::origin:
            copy_morph_origin();
            break;
        case PositionSource::interpolation:
            interpolate_morph();
            break;
        case PositionSource::target:
            copy_morph_target();
            break;
    }
    if (stage.ripple) ripple_front_dots(shell::big_buffer_1);
    rotate_work_dots();
    project_and_plot_dots();
    present_back_buffer();
}

void run_stage(const DotStage& stage) {
    apply_step(angle_step_x, stage.steps[0]);
    apply_step(angle_step_y, stage.steps[1]);
    apply_step(angle_step_z, stage.steps[2]);
    camera_distance = static_cast<int16_t>(camera_distance + stage.camera_distance_change);
    if (stage.morph_table != nullptr) current_morph_table = stage.morph_table;
    if (stage.end_cue == END_OF_MORPH) {
        // The count and length are in place before the task may run.
        morph_remaining = stage.morph_length;
        morph_length = stage.morph_length;
        player::morph_running ^= 1;
        do {
            draw_frame(stage);
        } while (player::morph_running == 1);
        return;
    }
    do {
        draw_frame(stage);
    } while (shell::read_sync() != stage.end_cue);
}

}  // namespace

// Hold stages show the origin or the target of the current table; the
// comments name the set that is. Columns: steps x, y, z; table; morph length;
// camera distance change; position source; ripple; end cue.
const std::array<DotStage, DOT_STAGE_COUNT> DOT_STAGES{{
    // 1: first file set, with the steps and table of program start.
    {{keep, keep, keep}, nullptr, 0, 0, ORIGIN, false, 3},
    // 2: into the curved grid.
    {{set(2), set(0), add(-8)}, nullptr, 160, 0, BETWEEN, false, END_OF_MORPH},
    // 3: curved grid.
    {{set(20), set(0), set(2)}, nullptr, 0, 0, TARGET, false, 4},
    // 4: into the flat grid.
    {{set(18), set(80), set(10)}, &morph_table_2, 120, 0, BETWEEN, false, END_OF_MORPH},
    // 5 and 6: flat grid, rippled.
    {{set(0), set(0), set(0)}, nullptr, 0, 0, TARGET, true, 5},
    {{set(28), set(30), set(27)}, nullptr, 0, 0, TARGET, true, 6},
    // 7: back into the first file set.
    {{set(20), set(20), set(40)}, &morph_table_3, 290, 0, BETWEEN, false, END_OF_MORPH},
    // 8: first file set.
    {{set(27), set(22), set(37)}, nullptr, 0, 0, TARGET, false, 7},
    // 9: into the second file set.
    {{add(17), add(3), add(6)}, &morph_table_4, 55, 0, BETWEEN, false, END_OF_MORPH},
    // 10: second file set, the camera 700 nearer.
    {{set(0), set(0), set(30)}, nullptr, 0, -700, TARGET, false, 8},
    // 11: into the third file set.
    {{keep, keep, keep}, &morph_table_5, 60, 0, BETWEEN, false, END_OF_MORPH},
    // 12: third file set.
    {{keep, keep, set(20)}, nullptr, 0, 0, TARGET, false, 9},
}};

void run_dot_scene() {
    shell::build_sine_table(FULL_SINE_VARIANT);
    build_dot_shapes();

    shell::wait_for_sync(SET_UP_DONE_CUE);
    shell::fade_to_black_and_clear();
    shell::wait_vertical_retrace();
    shell::load_palette(data::DOT_PALETTE);
    // Wipes the sets in big_buffer_4; the morph tables hold every shape now.
    std::fill(back_buffer.begin(), back_buffer.end(), uint8_t{0});
    shell::wait_for_sync(FRAMES_START_CUE);

    player::rotation_task_on ^= 1;
    // The phase is in place before the camera task may run.
    camera_flight_phase = CAMERA_FLIGHT_START;
    player::camera_task_on ^= 1;

    for (const DotStage& stage : DOT_STAGES) run_stage(stage);
    player::rotation_task_on ^= 1;
}

}  // namespace scenes
