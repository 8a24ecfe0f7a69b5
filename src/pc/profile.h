// The cost profile of the emulated PC: how much virtual time each touch of the
// hardware takes. One profile: a 486DX2-66 with a VESA local-bus VGA and an ISA
// UltraSound. Computation between hardware touches costs nothing.
#pragma once

#include <cstdint>

namespace pc::profile {

// An I/O instruction to a local-bus device (VGA): `out dx, al` is about 10
// clocks at 33 MHz bus speed plus the device's own cycle.
constexpr uint64_t LOCAL_BUS_PORT_ACCESS_NS = 300;

// An I/O instruction to an 8 MHz ISA device (timer, interrupt controller,
// UltraSound): one ISA I/O cycle with its default wait states is about 1 us.
constexpr uint64_t ISA_PORT_ACCESS_NS = 1000;

// Video memory on a local-bus VGA: a byte write posts in about 4 bus clocks at
// 33 MHz, a read waits for the card (about 6 clocks); a 16- or 32-bit access
// is one bus cycle of the same length on the 32-bit local bus.
constexpr uint64_t VIDEO_WRITE_8_NS = 120;
constexpr uint64_t VIDEO_WRITE_16_NS = 120;
constexpr uint64_t VIDEO_WRITE_32_NS = 120;
constexpr uint64_t VIDEO_READ_8_NS = 180;
constexpr uint64_t VIDEO_READ_16_NS = 180;
constexpr uint64_t VIDEO_READ_32_NS = 180;

// One turn of a loop that polls a byte in memory (`cmp [mem], al` / `jne`):
// about 4 clocks at 66 MHz.
constexpr uint64_t POLL_STEP_NS = 60;

// Entering and leaving a DOS or BIOS service through its software interrupt.
constexpr uint64_t SERVICE_CALL_NS = 20'000;

// A BIOS video mode set: the service call, about 60 register writes, the 768
// bytes of the default palette and 64 KB of video memory cleared in 16-bit
// stores.
constexpr uint64_t BIOS_MODE_SET_NS = SERVICE_CALL_NS + 60 * LOCAL_BUS_PORT_ACCESS_NS +
                                      768 * LOCAL_BUS_PORT_ACCESS_NS + 32768 * VIDEO_WRITE_16_NS;

// Reading a file through DOS from a disk cache: about 2 MB/s.
constexpr uint64_t FILE_READ_NS_PER_BYTE = 500;

}  // namespace pc::profile
