// The BIOS's own interrupt-8 handler and its data area at power-on.
#include "pc/bios.h"
#include "pc/low_memory.h"
#include "pc/pic.h"
#include "pc/ports.h"

namespace pc::bios {

void handle_timer_interrupt() {
    uint32_t ticks = read_low_memory_32(BIOS_TICK_COUNT_ADDRESS) + 1;
    if (ticks >= BIOS_TICKS_PER_DAY) {
        ticks = 0;
        write_low_memory_8(BIOS_MIDNIGHT_FLAG_ADDRESS, 1);
    }
    write_low_memory_32(BIOS_TICK_COUNT_ADDRESS, ticks);
    outb(PIC_COMMAND_PORT, PIC_NONSPECIFIC_EOI);
}

void reset_bios() {
    place_handler(TIMER_HANDLER_ADDRESS, handle_timer_interrupt);
    write_interrupt_vector(PIC_VECTOR_BASE, TIMER_HANDLER_ADDRESS);
}

}  // namespace pc::bios
