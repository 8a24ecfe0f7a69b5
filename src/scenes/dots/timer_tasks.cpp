#include "scenes/dots/timer_tasks.h"

#include "player/timer_interrupt.h"
#include "scenes/dots/dot_scene.h"
#include "scenes/dots/frame_pipeline.h"
#include "scenes/dots/rotation.h"
#include "shell/sine_table.h"

namespace scenes {
namespace {

// The course turns back once the phase has passed this position.
constexpr uint16_t CAMERA_FLIGHT_TURN = 0x3002;
constexpr uint16_t CAMERA_FLIGHT_TURN_EXTRA = 8;
constexpr uint16_t CAMERA_FLIGHT_BACKWARD = 24;
// After the turn a negative cosine moves the phase forward again by this.
constexpr uint16_t CAMERA_FLIGHT_FORWARD = 12;
// Below this the flight is over.
constexpr uint16_t CAMERA_FLIGHT_END = 0x2E02;
// The steps the flight's end leaves.
constexpr uint16_t FLIGHT_END_STEP_X = 18;
constexpr uint16_t FLIGHT_END_STEP_Y = 20;
constexpr uint16_t FLIGHT_END_STEP_Z = 17;

void advance_angle(uint16_t& angle, uint16_t step) {
    angle = static_cast<uint16_t>(angle + step);
    if (angle >= shell::ANGLE_FULL_TURN)
        angle = static_cast<uint16_t>(angle - shell::ANGLE_FULL_TURN);
}

// The signed word at a byte position of `sine_table`; the position is even.
int16_t sine_table_word(uint16_t byte_position) {
    const shell::SineEntry& entry = shell::sine_table[(byte_position / 4) % shell::SINE_STEPS];
    return (byte_position & 2) ? entry.cosine : entry.sine;
}

}  // namespace

void advance_rotation_angles() {
    advance_angle(angle_x, angle_step_x);
    advance_angle(angle_y, angle_step_y);
    advance_angle(angle_z, angle_step_z);
}

void count_down_morph() {
    --morph_remaining;
    if (morph_remaining == 0) player::morph_running ^= 1;
}

void step_camera_flight() {
    uint16_t p = camera_flight_phase;
    if (p >= CAMERA_FLIGHT_TURN) p = static_cast<uint16_t>(p - CAMERA_FLIGHT_TURN_EXTRA);
    p = static_cast<uint16_t>(p - CAMERA_FLIGHT_BACKWARD);
    camera_flight_phase = p;
    if (p < CAMERA_FLIGHT_END) {
        player::camera_task_on ^= 1;
        angle_step_x = FLIGHT_END_STEP_X;
        angle_step_y = FLIGHT_END_STEP_Y;
        angle_step_z = FLIGHT_END_STEP_Z;
        return;
    }
    // p is 2 above a multiple of 4: the cosine of entry (p - 2) / 4.
    const int16_t v = sine_table_word(p);
    auto term = static_cast<uint16_t>(v);
    if (v < 0) {
        // Past the nearest point: a quarter of the magnitude, and the phase
        // moves back by a net 12 bytes a call.
        term = static_cast<uint16_t>(static_cast<uint16_t>(-v) >> 1);
        camera_flight_phase = static_cast<uint16_t>(p + CAMERA_FLIGHT_FORWARD);
    }
    camera_distance = static_cast<int16_t>((term >> 1) + CAMERA_DISTANCE_BASE);
}

}  // namespace scenes
