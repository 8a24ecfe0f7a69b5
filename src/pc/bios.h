// BIOS services that the program uses: the keyboard (interrupt 16h), the
// video mode set (interrupt 10h, served by the VGA) and the timer handler.
#pragma once

#include <cstdint>

#include "pc/host_interfaces.h"
#include "pc/low_memory.h"

namespace pc::bios {

// The BIOS's interrupt-8 entry point, where vector 8 points at power-on.
constexpr FarAddress TIMER_HANDLER_ADDRESS{0xFEA5, 0xF000};

// Interrupt 16h function 00h: waits for a key and takes it.
KeyStroke wait_key();

// The BIOS's interrupt-8 handler: counts the time of day and acknowledges.
void handle_timer_interrupt();

// Installs the BIOS's vectors and data area at power-on.
void reset_bios();

}  // namespace pc::bios
