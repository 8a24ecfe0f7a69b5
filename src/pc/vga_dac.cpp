// The DAC, ports 3C6h (pel mask), 3C7h (read index; reads the DAC state),
// 3C8h (write index) and 3C9h (data). Components are stored as 6 bits; a
// written colour takes effect when its blue arrives, and the index then
// moves on to the next colour (255 wraps to 0).
#include <array>

#include "pc/ports.h"
#include "pc/vga_units.h"

namespace pc::vga {
namespace {

std::array<DacColour, DAC_COLOURS> colours{};
uint8_t write_index = 0;
uint8_t read_index = 0;
uint8_t component_step = 0;  // 0 red, 1 green, 2 blue of the colour under way
std::array<uint8_t, 3> pending{};
uint8_t state = DAC_STATE_WRITE;
uint8_t pel_mask = 0xFF;

uint8_t read_component(const DacColour& colour, uint8_t step) {
    return step == 0 ? colour.red : step == 1 ? colour.green : colour.blue;
}

uint8_t read_dac_port(uint16_t port) {
    switch (port) {
        case DAC_PEL_MASK:
            return pel_mask;
        case DAC_READ_INDEX:
            return state;
        case DAC_WRITE_INDEX:
            return write_index;
        default:
            break;
    }
    const uint8_t value = read_component(colours[read_index], component_step);
    if (++component_step == 3) {
        component_step = 0;
        ++read_index;
    }
    return value;
}

void write_dac_port(uint16_t port, uint8_t value) {
    switch (port) {
        case DAC_PEL_MASK:
            pel_mask = value;
            return;
        case DAC_READ_INDEX:
            read_index = value;
            component_step = 0;
            state = DAC_STATE_READ;
            return;
        case DAC_WRITE_INDEX:
            write_index = value;
            component_step = 0;
            state = DAC_STATE_WRITE;
            return;
        default:
            break;
    }
    pending[component_step] = value & DAC_COMPONENT_MASK;
    if (++component_step == 3) {
        component_step = 0;
        colours[write_index] = DacColour{pending[0], pending[1], pending[2]};
        ++write_index;
    }
}

}  // namespace

DacColour dac_colour(uint8_t colour) { return colours[colour]; }

void set_dac_colour(uint8_t colour, DacColour value) {
    colours[colour] = DacColour{static_cast<uint8_t>(value.red & DAC_COMPONENT_MASK),
                                static_cast<uint8_t>(value.green & DAC_COMPONENT_MASK),
                                static_cast<uint8_t>(value.blue & DAC_COMPONENT_MASK)};
}

uint8_t dac_pel_mask() { return pel_mask; }
void set_dac_pel_mask(uint8_t mask) { pel_mask = mask; }

void reset_dac() {
    colours.fill(DacColour{});
    write_index = 0;
    read_index = 0;
    component_step = 0;
    state = DAC_STATE_WRITE;
    pel_mask = 0xFF;
    claim_ports(DAC_PEL_MASK, DAC_DATA, read_dac_port, write_dac_port,
                profile::LOCAL_BUS_PORT_ACCESS_NS);
}

}  // namespace pc::vga

namespace pc {
DacColour vga_dac_colour(uint8_t colour) { return vga::dac_colour(colour); }
}  // namespace pc
