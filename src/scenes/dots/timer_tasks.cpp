// Stand-ins until the dot scene supplies the bodies of its timer tasks.
#include "scenes/dots/timer_tasks.h"

namespace scenes {

void advance_rotation_angles() {}
void count_down_morph() {}
void step_camera_flight() {}

}  // namespace scenes
