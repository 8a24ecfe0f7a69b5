// How the A000h window reaches the four planes, from the sequencer's map mask
// and memory mode and the graphics controller's read map select, graphics
// mode and miscellaneous registers.
#include "pc/vga_units.h"
#include "pc/video_memory.h"

namespace pc::vga {

void refresh_video_window() {
    using detail::WindowAddressing;
    detail::VideoWindow& window = detail::video_window;
    const uint8_t memory_mode = sequencer_register(SEQ_MEMORY_MODE);
    window.map_mask = sequencer_register(SEQ_MAP_MASK) & 0x0F;
    window.read_plane = graphics_register(GC_READ_MAP_SELECT) & READ_MAP_SELECT_MASK;
    window.chain_odd_even = (graphics_register(GC_MISCELLANEOUS) & MISC_CHAIN_ODD_EVEN) != 0;
    if (memory_mode & MEMORY_MODE_CHAIN_4) {
        window.write_addressing = WindowAddressing::chain_4;
        window.read_addressing = WindowAddressing::chain_4;
        return;
    }
    // Writes follow the sequencer's odd/even setting, reads the graphics
    // controller's: the two units decode the address each on its own.
    window.write_addressing = (memory_mode & MEMORY_MODE_ODD_EVEN_DISABLE)
                                  ? WindowAddressing::planar
                                  : WindowAddressing::odd_even;
    window.read_addressing = (graphics_register(GC_GRAPHICS_MODE) & GRAPHICS_MODE_ODD_EVEN)
                                 ? WindowAddressing::odd_even
                                 : WindowAddressing::planar;
}

void clear_planes() {
    for (auto& plane : detail::vga_planes) plane.fill(0);
}

}  // namespace pc::vga

namespace pc {
uint8_t vga_plane_byte(uint8_t plane, uint16_t address) {
    return detail::vga_planes[plane % VGA_PLANES][address];
}
}  // namespace pc
