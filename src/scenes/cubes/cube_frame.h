// The steps of one pass of the cube scene's frame loop, for the scene and for
// its tests and benchmark.
#pragma once

namespace scenes {

// Clears both plane images, marks the first `face_count` faces of FACE_TABLE
// at `projected_vertices` and fills both images.
void draw_cube_faces();

// The script, run after each pass's projection: moves the inner cubes, the
// viewer and the exit on, reads the cue while the exit has not begun. False
// once the exit has run out and the scene is to end.
bool advance_cube_script();

}  // namespace scenes
