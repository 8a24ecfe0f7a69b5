#include "shell/palette_effects.h"

namespace shell {

void fade_to_black_and_clear() {}
void fade_down_to_palette(const Palette&) {}
void flash_and_fade_to_black() {}
void flash_and_fade_to_blue() {}
void set_blue_ramp_palette() {}
void cycle_palette_up() {}

}  // namespace shell
