// The sequencer, ports 3C4h (index) and 3C5h (data).
#include <array>

#include "pc/ports.h"
#include "pc/video_memory.h"
#include "pc/vga_units.h"

namespace pc::vga {
namespace {

std::array<uint8_t, SEQ_REGISTER_COUNT> registers{};
uint8_t selected = 0;

uint8_t read_sequencer_port(uint16_t port) {
    if (port == SEQ_INDEX) return selected;
    return selected < SEQ_REGISTER_COUNT ? registers[selected] : 0xFF;
}

void write_sequencer_port(uint16_t port, uint8_t value) {
    if (port == SEQ_INDEX) {
        selected = value & 0x07;
        return;
    }
    set_sequencer_register(selected, value);
}

}  // namespace

uint8_t sequencer_register(uint8_t index) {
    return index < SEQ_REGISTER_COUNT ? registers[index] : 0xFF;
}

void set_sequencer_register(uint8_t index, uint8_t value) {
    if (index >= SEQ_REGISTER_COUNT) return;
    registers[index] = value;
    // The map mask changes before every column of some scenes' drawing: set
    // it alone.
    if (index == SEQ_MAP_MASK) {
        detail::video_window.map_mask = value & 0x0F;
        return;
    }
    if (index == SEQ_MEMORY_MODE) refresh_video_window();
}

void reset_sequencer() {
    registers.fill(0);
    selected = 0;
    claim_ports(SEQ_INDEX, SEQ_DATA, read_sequencer_port, write_sequencer_port,
                profile::LOCAL_BUS_PORT_ACCESS_NS);
}

}  // namespace pc::vga
