// The particle scene: up to 256 points turning on spheres about a centre that
// travels on an ellipse, each adding a blob to the pixels of the unchained
// 320x400 screen every frame, in four stages that end on cues 14 to 17.
#pragma once

#include <array>
#include <cstdint>

#include "data/particle_palettes.h"
#include "shell/work_buffers.h"

namespace scenes {

// The scene's variables. Angles count entries of `sine_table` (0..4095).
inline uint16_t polar_step = 0;      // taken from every polar angle each frame, mod 4096
inline uint16_t azimuth_step = 0;    // added to every azimuth each frame, mod 4096
inline uint16_t path_step = 0;       // added to path_angle each frame, mod 4096
inline uint16_t particle_count = 0;  // points moved and drawn each frame, 1..256
inline uint16_t path_angle = 0;      // the moving centre's place on its ellipse, 0..4095
inline int16_t path_centre_x = 0;    // screen column of the moving centre, set every frame
inline int16_t path_centre_y = 0;    // screen row of the moving centre, set every frame

constexpr uint16_t PARTICLE_POINTS = 256;
constexpr uint16_t PARTICLE_ARMS = 4;
constexpr uint16_t PARTICLE_ARM_POINTS = 64;

struct ParticlePoint {
    uint16_t polar_angle;  // 0..4095
    uint16_t azimuth;      // 0..4095
    uint16_t radius;       // 0..256, fixed by the stage set-up
};
static_assert(sizeof(ParticlePoint) == 6);

// The particle arrays share `big_buffer_1` side by side: the points here, the
// per-frame positions and plot entries behind them (particle_frame.h).
constexpr uint32_t PARTICLE_POINTS_OFFSET = 0;
inline std::array<ParticlePoint, PARTICLE_POINTS>& particle_points =
    *reinterpret_cast<std::array<ParticlePoint, PARTICLE_POINTS>*>(shell::big_buffer_1.data() +
                                                                   PARTICLE_POINTS_OFFSET);

// The two starting layouts. Record 64g + k is place k (0..63) on arm g (0..3).
enum ParticleLayout : uint8_t {
    PARTICLE_LAYOUT_A,  // polar 128 - 2k, azimuth 384g + 2k + 2, radius 256 - 4k
    PARTICLE_LAYOUT_B,  // polar 256 - 4k, azimuth 320g + k + 1, radius 4k
};

constexpr ParticlePoint particle_layout_record(ParticleLayout layout, uint16_t record) {
    const auto g = static_cast<uint16_t>(record / PARTICLE_ARM_POINTS);
    const auto k = static_cast<uint16_t>(record % PARTICLE_ARM_POINTS);
    if (layout == PARTICLE_LAYOUT_A) {
        return ParticlePoint{static_cast<uint16_t>(128 - 2 * k),
                             static_cast<uint16_t>(384 * g + 2 * k + 2),
                             static_cast<uint16_t>(256 - 4 * k)};
    }
    return ParticlePoint{static_cast<uint16_t>(256 - 4 * k), static_cast<uint16_t>(320 * g + k + 1),
                         static_cast<uint16_t>(4 * k)};
}

// The constants of one stage, written into the scene variables by its set-up.
struct ParticleStage {
    uint16_t path_angle;  // at set-up
    uint16_t polar_step;
    uint16_t azimuth_step;
    uint16_t path_step;
    uint16_t particle_count;  // the first points of the layout, 1..256
    ParticleLayout layout;
    const data::ParticlePalette* palette;
    uint8_t end_cue;  // the cue value that ends the stage's frame loop
};

// Stage set-ups, called by run_particle_scene on a black, cleared screen: each
// writes its stage's variables, all 256 points by its layout, and sends its
// palette to the DAC at once, without a retrace wait.
void init_particle_stage_1();
void init_particle_stage_2();
void init_particle_stage_3();
void init_particle_stage_4();

// Called by the sequence after the second picture, with the music playing:
// sets the unchained 320x400 mode and runs the four stages, each until its
// cue, with a flash and fade to black between them and to blue at the end.
// Returns in that mode with the last stage's pixels in video memory.
void run_particle_scene();

}  // namespace scenes
