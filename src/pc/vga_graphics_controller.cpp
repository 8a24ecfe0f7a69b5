// The graphics controller, ports 3CEh (index) and 3CFh (data). Only write
// mode 0 and read mode 0 with set/reset off, no rotation, no logical operation
// and bit mask FFh are modelled, as the BIOS leaves them in every mode; the
// other registers are kept and read back but change nothing.
#include <array>

#include "pc/ports.h"
#include "pc/video_memory.h"
#include "pc/vga_units.h"

namespace pc::vga {
namespace {

std::array<uint8_t, GC_REGISTER_COUNT> registers{};
uint8_t selected = 0;

uint8_t read_graphics_port(uint16_t port) {
    if (port == GC_INDEX) return selected;
    return graphics_register(selected);
}

void write_graphics_port(uint16_t port, uint8_t value) {
    if (port == GC_INDEX) {
        selected = value & 0x0F;
        return;
    }
    set_graphics_register(selected, value);
}

}  // namespace

uint8_t graphics_register(uint8_t index) {
    return index < GC_REGISTER_COUNT ? registers[index] : 0xFF;
}

void set_graphics_register(uint8_t index, uint8_t value) {
    if (index >= GC_REGISTER_COUNT) return;
    registers[index] = value;
    // The plane that reads come from changes before every column of some
    // scenes' drawing: set it alone.
    if (index == GC_READ_MAP_SELECT) {
        detail::video_window.read_plane = value & READ_MAP_SELECT_MASK;
        return;
    }
    if (index == GC_GRAPHICS_MODE || index == GC_MISCELLANEOUS) {
        refresh_video_window();
    }
}

void reset_graphics_controller() {
    registers.fill(0);
    selected = 0;
    claim_ports(GC_INDEX, GC_DATA, read_graphics_port, write_graphics_port,
                profile::LOCAL_BUS_PORT_ACCESS_NS);
}

}  // namespace pc::vga
