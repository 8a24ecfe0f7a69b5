// The rotation angles and their steps, shared by the dot and cube scenes and
// advanced by the rotation task. Stand-ins until the dot scene supplies them.
#pragma once

#include <cstdint>

namespace scenes {

// Byte positions in `sine_table`, 0..16383 (the entry is the angle / 4).
extern uint16_t angle_x;
extern uint16_t angle_y;
extern uint16_t angle_z;
// Added to the angles by the rotation task, 0..80.
extern uint16_t angle_step_x;
extern uint16_t angle_step_y;
extern uint16_t angle_step_z;

}  // namespace scenes
