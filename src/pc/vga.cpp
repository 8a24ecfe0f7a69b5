// The VGA at power-on.
#include "pc/bios_video_modes.h"
#include "pc/vga_units.h"

namespace pc {

void reset_vga() {
    vga::reset_sequencer();
    vga::reset_graphics_controller();
    vga::reset_crtc();
    vga::reset_attribute_controller();
    vga::reset_dac();
    vga::clear_planes();
    // The BIOS's start-up leaves text mode 03h set.
    bios::load_video_mode(bios::VIDEO_MODE_TEXT_80X25);
    vga::reset_frame_clock();
}

}  // namespace pc
