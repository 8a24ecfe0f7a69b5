// The CRT controller, ports 3D4h (index) and 3D5h (data). The registers are
// kept as written; the frame composition reads the ones that shape the
// picture (09h, 0Ch, 0Dh, 13h, 14h, 17h). Write protection of 00h-07h is not
// modelled: nothing writes them but the BIOS.
#include <array>

#include "pc/ports.h"
#include "pc/vga_units.h"

namespace pc::vga {
namespace {

std::array<uint8_t, CRTC_REGISTER_COUNT> registers{};
uint8_t selected = 0;

uint8_t read_crtc_port(uint16_t port) {
    if (port == CRTC_INDEX) return selected;
    return crtc_register(selected);
}

void write_crtc_port(uint16_t port, uint8_t value) {
    if (port == CRTC_INDEX) {
        selected = value & 0x1F;
        return;
    }
    set_crtc_register(selected, value);
}

}  // namespace

uint8_t crtc_register(uint8_t index) {
    return index < CRTC_REGISTER_COUNT ? registers[index] : 0xFF;
}

void set_crtc_register(uint8_t index, uint8_t value) {
    if (index < CRTC_REGISTER_COUNT) registers[index] = value;
}

uint16_t crtc_start_address() {
    return static_cast<uint16_t>(registers[CRTC_START_ADDRESS_HIGH] << 8 |
                                 registers[CRTC_START_ADDRESS_LOW]);
}

void reset_crtc() {
    registers.fill(0);
    selected = 0;
    claim_ports(CRTC_INDEX, CRTC_DATA, read_crtc_port, write_crtc_port,
                profile::LOCAL_BUS_PORT_ACCESS_NS);
}

}  // namespace pc::vga
