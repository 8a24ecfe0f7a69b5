// The dot scene's script: set-up, the wait for the first two cues, and twelve
// stages that hold a shape or morph into the next one while the dots turn.
#pragma once

#include <array>
#include <cstdint>

#include "scenes/dots/dot_sets.h"

namespace scenes {

// The camera task's place on its course, a byte position in `sine_table`;
// set to CAMERA_FLIGHT_START when the flight starts.
inline uint16_t camera_flight_phase = 0;
constexpr uint16_t CAMERA_FLIGHT_START = 0x4002;
// The nearest camera distance, added to the cosine term.
constexpr int16_t CAMERA_DISTANCE_BASE = 1560;

// Where a stage's frames take their positions from in `current_morph_table`.
enum class PositionSource : uint8_t { origin, interpolation, target };

// What a stage does with one angle step when it starts.
enum class StepChange : uint8_t { keep, set, add };
struct StepSetting {
    StepChange change;
    int16_t value;  // the new step, or what is added to it (16-bit wrapping)
};

// One stage of the script.
struct DotStage {
    std::array<StepSetting, 3> steps;  // x, y, z
    MorphTable* morph_table;           // becomes `current_morph_table`; nullptr keeps it
    int16_t morph_length;              // a morph stage's n; 0 in a hold stage
    int16_t camera_distance_change;    // added to `camera_distance`
    PositionSource source;
    bool ripple;      // `ripple_front_dots` runs before the rotation
    uint8_t end_cue;  // a hold stage ends when the cue equals this; a morph
                      // stage ends when the morph task switches itself off
};

constexpr uint16_t DOT_STAGE_COUNT = 12;
extern const std::array<DotStage, DOT_STAGE_COUNT> DOT_STAGES;

// The first scene: called by `run_demo` with the data file open at its first
// chunk, mode 13h and the Logo on the screen and the player running. Returns
// with the rotation task off, the last frame shown and `DOT_PALETTE` loaded.
void run_dot_scene();

}  // namespace scenes
