// The lowest layer between the program and the VGA: palettes, the retrace
// wait that paces every frame loop, the display start address and the
// unchained 320x400 mode. It keeps no state; every routine works on the
// hardware through its ports and video memory.
#pragma once

#include <array>
#include <cstdint>

namespace shell {

constexpr uint16_t PALETTE_BYTES = 768;
// 256 colours in colour order, each red, green, blue, 0..63: entry i is bytes
// 3i, 3i + 1, 3i + 2, the order in which the DAC takes them.
using Palette = std::array<uint8_t, PALETTE_BYTES>;

// Screen geometry of the modes the scenes draw in.
constexpr uint16_t SCREEN_WIDTH = 320;
constexpr uint16_t MODE_13H_SCREEN_BYTES = 64000;   // 320x200, one byte a pixel
constexpr uint16_t UNCHAINED_ROW_BYTES = 80;        // 320x400: four pixels an address
constexpr uint16_t UNCHAINED_SCREEN_BYTES = 32000;  // of each plane
constexpr uint16_t MODE_0DH_ROW_BYTES = 40;         // eight pixels a byte, bit 7 leftmost
constexpr uint16_t MODE_0DH_SCREEN_BYTES = 8000;    // of each plane

// Returns at the start of the next vertical retrace; a retrace already under
// way is let pass. The frame clock of the scenes and the palette effects.
void wait_vertical_retrace();

// Writes all 256 colours of the palette to the DAC in one burst; waits for
// nothing and leaves interrupts enabled.
void load_palette(const Palette& palette);

// Sets the CRT controller's display start address (high byte, then low) with
// interrupts disabled around the two writes; shows from the next frame.
void set_display_start(uint16_t address);

// Sets mode 13h through the BIOS, then unchains it into 320x400 with four
// planes of 80 bytes a row; leaves the first 64000 bytes of every plane zero.
void set_unchained_400_line_mode();

// Sets DAC colour 0 to bright red (63, 0, 0), to show where a frame's work
// ends. Never called by the sequence.
void mark_raster_time();

// A busy delay of 65535 empty steps that changes no state. Computation costs
// no virtual time, so no time passes. Never called by the sequence.
void delay_briefly();

}  // namespace shell
