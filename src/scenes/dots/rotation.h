// The rotation angles and their steps, shared by the dot and cube scenes and
// advanced by the rotation task (`advance_rotation_angles`) from the timer
// interrupt. The main flow reads them anew at every use.
#pragma once

#include <cstdint>

namespace scenes {

// Byte positions in `sine_table`, 0..16383 (`ANGLE_FULL_TURN` a turn; the
// entry is the angle / 4). The dot scene starts from these values.
inline uint16_t angle_x = 0x3000;
inline uint16_t angle_y = 0x2000;
inline uint16_t angle_z = 0x1000;

// Added to the angles by each call of the rotation task; 0..80 in use.
inline uint16_t angle_step_x = 29;
inline uint16_t angle_step_y = 30;
inline uint16_t angle_step_z = 28;

}  // namespace scenes
