// The VGA BIOS's video service (interrupt 10h) as the program uses it.
#pragma once

#include <cstdint>

namespace pc::bios {

constexpr uint8_t VIDEO_MODE_TEXT_80X25 = 0x03;       // 80x25 text, 16 colours
constexpr uint8_t VIDEO_MODE_PLANAR_320X200 = 0x0D;   // 320x200, 16 colours, four planes
constexpr uint8_t VIDEO_MODE_CHAINED_320X200 = 0x13;  // 320x200, 256 colours, chain-4

// Interrupt 10h function 00h, called by the program to change the screen
// mode: leaves the registers as the BIOS sets them for the mode, video memory
// cleared and the mode's default palette in the DAC. Mode 03h clears the
// console and puts the picture away; the graphics modes tell the display.
// Other mode numbers are ignored.
void set_video_mode(uint8_t mode);

}  // namespace pc::bios
