// The logo's fade-in at the start of the run.
#pragma once

namespace shell {

// Called by the sequence right after mode 13h is set: blacks the DAC out,
// draws the logo and brings its palette up over FADE_STEPS frames.
void show_logo_fade_in();

}  // namespace shell
