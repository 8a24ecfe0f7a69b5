// The palette effects that open and close the scenes. Each step waits for
// the start of a vertical retrace, then reads every colour back from the DAC
// and writes it changed; no copy of the palette is kept in memory.
#pragma once

#include <cstdint>

#include "shell/video_toolkit.h"

namespace shell {

constexpr uint16_t FADE_STEPS = 64;       // steps of the fades to black and to blue
constexpr uint16_t FADE_DOWN_STEPS = 32;  // steps of the fade from white to a palette
constexpr uint16_t CYCLE_STEPS = 32;      // steps of the brightening cycle

struct Colour {
    uint8_t red, green, blue;  // 0..63
};
// Where flash_and_fade_to_blue leaves every colour.
constexpr Colour FLASH_BLUE_TARGET{10, 0, 40};

// Dot scene end: 64 steps to black, then the first 64000 bytes of video memory
// cleared without touching the map mask. 65 frames.
void fade_to_black_and_clear();

// Still pictures: 32 steps from white down to target; afterwards the DAC
// equals target. Expects every DAC component at or above its target. 32 frames.
void fade_down_to_palette(const Palette& target);

// Every colour inverted at once, 64 steps to black, then map mask 0Fh (left so)
// and the first 64000 bytes of every plane cleared. 66 frames.
void flash_and_fade_to_black();

// Every colour inverted at once, then 64 steps to FLASH_BLUE_TARGET; video
// memory untouched. 65 frames.
void flash_and_fade_to_blue();

// Tunnel scene: after one retrace wait, colours 1 to 64 become a blue ramp
// (interrupts disabled around the writes); others unchanged. 1 frame.
void set_blue_ramp_palette();

// Tunnel scene start: 32 steps of every component up by 2 modulo 64, so the
// palette ends where it began. 33 frames.
void cycle_palette_up();

}  // namespace shell
