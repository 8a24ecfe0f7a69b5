/*
 * Gives the VGA calls inert bodies that claim no ports and schedule no retrace; plane reads alone
 * return live data.
 */
#include "pc/bios_video.h"
#include "pc/video_memory.h"

namespace pc {

void reset_vga() {}
uint64_t vga_retrace_start_ns(uint64_t) { return 0; }
bool vga_in_vertical_retrace(uint64_t) { return false; }
uint64_t vga_frame_count() { return 0; }
uint16_t vga_latched_start_address() { return 0; }
Frame compose_vga_frame() { return {}; }
// The mask wraps the plane number: 5 reads plane 1.
uint8_t vga_plane_byte(uint8_t plane, uint16_t address) {
    return detail::vga_planes[plane & 3][address];
}
DacColour vga_dac_colour(uint8_t) { return {}; }

namespace bios {
void set_video_mode(uint8_t) {}
}  // namespace bios

}  // namespace pc
