// The logo's fade-in at the start of the run.
#pragma once

#include <cstdint>

namespace shell {

// The logo's top-left pixel on the mode-13h screen.
constexpr uint16_t LOGO_LEFT = 75;
constexpr uint16_t LOGO_TOP = 50;
// Frames of the fade-in.
constexpr int FADE_STEPS = 64;

// Called by the sequence right after mode 13h is set: blacks the DAC out,
// draws the logo and brings its palette up over 64 frames.
void show_logo_fade_in();

}  // namespace shell
