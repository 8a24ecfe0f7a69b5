// The routines of the three timer tasks, called from the player's timer
// interrupt with interrupts disabled, before its end-of-interrupt. Each is
// short, takes and returns nothing and never enables interrupts.
#pragma once

namespace scenes {

// The rotation task: every 12 interrupts while `rotation_task_on` is 1.
void advance_rotation_angles();
// The morph task: every 10 interrupts while `morph_running` is 1.
void count_down_morph();
// The camera task: every 24 interrupts while `camera_task_on` is 1.
void step_camera_flight();

}  // namespace scenes
