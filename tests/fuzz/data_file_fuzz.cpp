// Any bytes as KELVORA.DAT: opened as the sequence opens it while the music
// plays; the dot scene's three sets read and built into its morph tables,
// frames of every morph table computed and plotted at the camera distances of
// the flight; then the first picture read and faded in, the second read.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "pc/bios_video.h"
#include "pc/dos.h"
#include "player/card_driver.h"
#include "player/player_state.h"
#include "player/timer_interrupt.h"
#include "program_start.h"
#include "scenes/dots/dot_scene.h"
#include "scenes/dots/dot_sets.h"
#include "scenes/dots/frame_pipeline.h"
#include "scenes/dots/rotation.h"
#include "scenes/dots/timer_tasks.h"
#include "scenes/pictures/still_pictures.h"
#include "shell/data_file.h"
#include "shell/sine_table.h"

namespace {

using namespace scenes;

constexpr uint16_t FULL_SINE_VARIANT = 0;
constexpr int16_t MORPH_LENGTH = 60;
// Camera task calls between two frames: the flight passes every distance
// it takes over a few dozen frames.
constexpr int CAMERA_STEPS_PER_FRAME = 7;

void draw_frame(int position_source, bool ripple) {
    if (position_source == 0) copy_morph_origin();
    if (position_source == 1) interpolate_morph();
    if (position_source == 2) copy_morph_target();
    if (ripple) ripple_front_dots(shell::big_buffer_1);
    rotate_work_dots();
    project_and_plot_dots();
    std::fill(back_buffer.begin(), back_buffer.end(), uint8_t{0});
}

// One frame of every table, from its origin, its halfway point or its target
// in turn, the ripple on a file set too, with the rotation and the camera
// moving as their tasks move them.
void draw_frames() {
    std::fill(back_buffer.begin(), back_buffer.end(), uint8_t{0});
    camera_flight_phase = CAMERA_FLIGHT_START;
    MorphTable* const tables[] = {&morph_table_1, &morph_table_2, &morph_table_3, &morph_table_4,
                                  &morph_table_5};
    morph_length = MORPH_LENGTH;
    for (int t = 0; t < 5; ++t) {
        current_morph_table = tables[t];
        const int source = t % 3;
        morph_remaining = static_cast<int16_t>(MORPH_LENGTH - source * MORPH_LENGTH / 2);
        draw_frame(source, source == 2);
        advance_rotation_angles();
        for (int step = 0; step < CAMERA_STEPS_PER_FRAME; ++step) step_camera_flight();
    }
}

void reset_scene_globals() {
    camera_flight_phase = 0;
    current_morph_table = &morph_table_1;
    morph_remaining = 0;
    morph_length = 0;
    ripple_phase_column = 0;
    ripple_phase_dot = 0;
    rotation_matrix = {};
    camera_distance = 16000;
    angle_x = 0x3000;
    angle_y = 0x2000;
    angle_z = 0x1000;
    angle_step_x = 29;
    angle_step_y = 30;
    angle_step_z = 28;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzing::InScratchDirectory in_scratch_directory;
    fuzzing::write_input_file("KELVORA.DAT", data, size);
    fuzzing::start_fresh_program();
    reset_scene_globals();
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_CHAINED_320X200);
    player::init_gus();
    player::reset_song_position();
    player::start_player();
    try {
        shell::open_data_file();
        shell::build_sine_table(FULL_SINE_VARIANT);
        build_dot_shapes();
        draw_frames();
        show_first_picture();
        // The second picture: the same reads, and the same steps as the
        // first picture's on what they read.
        shell::read_data_file(picture_palette_buffer.data(), shell::PALETTE_BYTES);
        for (uint16_t offset = 0; offset < PICTURE_PIXEL_BYTES; offset += PICTURE_READ_BYTES) {
            shell::read_data_file(picture_pixel_buffer.data() + offset, PICTURE_READ_BYTES);
        }
    } catch (const pc::dos::ProgramEnded&) {
        return 0;
    }
    player::stop_player();
    return 0;
}
