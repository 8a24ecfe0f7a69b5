/*
 * Runs four particle stages one after another. Each set-up copies a constant record into the
 * globals that the frame routines share, so it must come before that stage's frames. The frame
 * loop then moves, computes and plots until the music cue matches the record's end cue. A flash
 * and fade closes each stage, and the fades to black also clear video memory, so the next stage
 * starts on an empty screen.
 */
#include <type_traits>

#include "pc/vga.h"
#include "scenes/particles/particle_frame.h"
#include "scenes/particles/particle_scene.h"
#include "shell/music_cue.h"
#include "shell/palette_effects.h"
#include "shell/sine_table.h"
#include "shell/video_toolkit.h"

namespace scenes {

static_assert(std::is_same_v<data::ParticlePalette, shell::Palette>,
              "the carried stage palettes are Palettes");

namespace {

constexpr uint16_t REDUCED_SINE_SELECTOR = 1;

constexpr ParticleStage PARTICLE_STAGE_1{
    512, 13, 8, 15, 256, PARTICLE_LAYOUT_A, &data::PARTICLE_PALETTE_1, 14};
constexpr ParticleStage PARTICLE_STAGE_2{
    2048, 23, 4087, 5, 32, PARTICLE_LAYOUT_B, &data::PARTICLE_PALETTE_2, 15};
constexpr ParticleStage PARTICLE_STAGE_3{
    768, 13, 3, 5, 128, PARTICLE_LAYOUT_B, &data::PARTICLE_PALETTE_3, 16};
constexpr ParticleStage PARTICLE_STAGE_4{
    1512, 20, 13, 5, 64, PARTICLE_LAYOUT_A, &data::PARTICLE_PALETTE_4, 17};

void set_up_stage(const ParticleStage& stage) {
    path_angle = stage.path_angle;
    polar_step = stage.polar_step;
    azimuth_step = stage.azimuth_step;
    path_step = stage.path_step;
    particle_count = stage.particle_count;
    // Fills the whole point table from the stage's layout, so no point of the stage before is left
    // over.
    for (uint16_t i = 0; i < PARTICLE_POINTS; ++i) {
        particle_points[i] = particle_layout_record(stage.layout, i);
    }
    // The screen is all colour 0, black in every stage palette: the change
    // does not show.
    shell::load_palette(*stage.palette);
}

// Frames as fast as the machine goes, drawn into the shown planes; the cue is
// read after each frame, so a stage draws at least one.
void run_stage_frames(const ParticleStage& stage) {
    // The test is for equality: a cue that jumps past the end cue between two reads does not end
    // the stage.
    do {
        move_particles();
        compute_plot_entries();
        plot_particle_blobs();
    } while (shell::read_sync() != stage.end_cue);
}

}  // namespace

void init_particle_stage_1() { set_up_stage(PARTICLE_STAGE_1); }
void init_particle_stage_2() { set_up_stage(PARTICLE_STAGE_2); }
void init_particle_stage_3() { set_up_stage(PARTICLE_STAGE_3); }
void init_particle_stage_4() { set_up_stage(PARTICLE_STAGE_4); }

void run_particle_scene() {
    shell::build_sine_table(REDUCED_SINE_SELECTOR);
    shell::set_unchained_400_line_mode();

    init_particle_stage_1();
    run_stage_frames(PARTICLE_STAGE_1);
    // The next set-up relies on this fade: its palette load goes unseen only because every pixel
    // is colour 0 by then.
    shell::flash_and_fade_to_black();

    init_particle_stage_2();
    run_stage_frames(PARTICLE_STAGE_2);
    shell::flash_and_fade_to_black();

    init_particle_stage_3();
    run_stage_frames(PARTICLE_STAGE_3);
    shell::flash_and_fade_to_black();

    init_particle_stage_4();
    run_stage_frames(PARTICLE_STAGE_4);
    // Unlike the fades to black, this one does not clear video memory: the last frame's pixels
    // stay there under the blue palette.
    shell::flash_and_fade_to_blue();
}

}  // namespace scenes
