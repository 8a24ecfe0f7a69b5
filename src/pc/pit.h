// The 8253/8254 interval timer, channel 0, which raises IRQ 0.
#pragma once

#include <cstdint>

namespace pc {

constexpr uint16_t PIT_CHANNEL_0_PORT = 0x40;  // counter 0 reload value
constexpr uint16_t PIT_MODE_PORT = 0x43;       // control word
constexpr uint64_t PIT_INPUT_CLOCK_HZ = 1'193'182;
constexpr uint32_t PIT_DEFAULT_DIVISOR = 65536;  // reload 0: the BIOS's 18.2 Hz

// The divisor channel 0 runs at now (1..65536).
uint32_t pit_divisor();
// How many IRQ 0s channel 0 has raised since power-on.
uint64_t pit_interrupt_count();

void reset_pit();

}  // namespace pc
