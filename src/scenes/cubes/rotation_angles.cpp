// Stand-ins until the dot scene supplies the angles with their program-start
// values.
#include "scenes/cubes/rotation_angles.h"

namespace scenes {

uint16_t angle_x = 0x3000;
uint16_t angle_y = 0x2000;
uint16_t angle_z = 0x1000;
uint16_t angle_step_x = 29;
uint16_t angle_step_y = 30;
uint16_t angle_step_z = 28;

}  // namespace scenes
