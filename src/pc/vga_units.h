// How the VGA's units reach each other and the BIOS mode set reaches them:
// register access without the port bus (no virtual time passes).
#pragma once

#include <cstdint>

#include "pc/vga.h"

namespace pc::vga {

uint8_t sequencer_register(uint8_t index);
void set_sequencer_register(uint8_t index, uint8_t value);
void reset_sequencer();

uint8_t graphics_register(uint8_t index);
void set_graphics_register(uint8_t index, uint8_t value);
void reset_graphics_controller();

uint8_t crtc_register(uint8_t index);
void set_crtc_register(uint8_t index, uint8_t value);
// The display start address the CRT controller holds now (0Ch:0Dh).
uint16_t crtc_start_address();
void reset_crtc();

uint8_t attribute_register(uint8_t index);
void set_attribute_register(uint8_t index, uint8_t value);
// Reading input status 1 sets the flip-flop of 3C0h back to "index".
void reset_attribute_flip_flop();
void reset_attribute_controller();

DacColour dac_colour(uint8_t colour);
// Stores the low 6 bits of each component.
void set_dac_colour(uint8_t colour, DacColour value);
uint8_t dac_pel_mask();
void set_dac_pel_mask(uint8_t mask);
void reset_dac();

// Recomputes how the A000h window reaches the planes after a change of the
// sequencer's map mask or memory mode or the graphics controller's read map
// select, graphics mode or miscellaneous register.
void refresh_video_window();
// Zeroes all four planes.
void clear_planes();

// Starts the frame clock: the first retrace at frame 0, the start address latch 0.
void reset_frame_clock();

}  // namespace pc::vga
