// The attribute controller, port 3C0h (index and data through one flip-flop)
// and 3C1h (data read).
#include <array>

#include "pc/ports.h"
#include "pc/vga_units.h"

namespace pc::vga {
namespace {

std::array<uint8_t, AC_REGISTER_COUNT> registers{};
uint8_t index_byte = 0;  // bits 4-0 the register, bit 5 palette address source
// Decides how the next 3C0h write is taken: false as an index, true as data for the register
// already chosen.
bool expecting_data = false;

// Reads leave the flip-flop as it is, so one between an index write and its data write does no
// harm.
uint8_t read_attribute_port(uint16_t port) {
    if (port == ATTRIBUTE_INDEX_DATA) return index_byte;
    return attribute_register(index_byte & AC_INDEX_MASK);
}

void write_attribute_port(uint16_t port, uint8_t value) {
    // Leaving before the toggle keeps a 3C1h write from upsetting the index/data order.
    if (port != ATTRIBUTE_INDEX_DATA) return;
    if (!expecting_data) {
        // Bit 5 is kept for reading back but masked off when a register is picked: 31h selects
        // register 11h.
        index_byte = value & (AC_INDEX_MASK | AC_PALETTE_ADDRESS_SOURCE);
    } else {
        set_attribute_register(index_byte & AC_INDEX_MASK, value);
    }
    expecting_data = !expecting_data;
}

}  // namespace

uint8_t attribute_register(uint8_t index) {
    return index < AC_REGISTER_COUNT ? registers[index] : 0xFF;
}

void set_attribute_register(uint8_t index, uint8_t value) {
    if (index < AC_REGISTER_COUNT) registers[index] = value;
}

// Leaves index_byte alone.
void reset_attribute_flip_flop() { expecting_data = false; }

void reset_attribute_controller() {
    registers.fill(0);
    index_byte = AC_PALETTE_ADDRESS_SOURCE;
    expecting_data = false;
    claim_ports(ATTRIBUTE_INDEX_DATA, ATTRIBUTE_DATA_READ, read_attribute_port,
                write_attribute_port, profile::LOCAL_BUS_PORT_ACCESS_NS);
}

}  // namespace pc::vga
