// The last scene of the run: the spiral tunnel, its exit and the closing logo.
#pragma once

namespace scenes {

// Called by the sequence after the ball scene: draws the tunnel until the
// cue reaches 20 or more, shrinks it over 64 frames, shows the logo and on
// cue 21 flashes and fades it out. Returns with the screen black.
void run_tunnel_scene();

}  // namespace scenes
