// Low memory 0000:0000-0000:04FF: the interrupt vector table and the BIOS data
// area, as bytes. A vector is a far address (segment:offset) that resolves to
// a registered C++ handler.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

constexpr uint32_t LOW_MEMORY_BYTES = 0x500;
// The BIOS data area's time-of-day count: ticks since midnight, a double word.
constexpr uint16_t BIOS_TICK_COUNT_ADDRESS = 0x046C;
// The BIOS data area's midnight flag, set when the tick count wraps.
constexpr uint16_t BIOS_MIDNIGHT_FLAG_ADDRESS = 0x0470;
// Ticks in a day at 1193182/65536 Hz: the count wraps to 0 here.
constexpr uint32_t BIOS_TICKS_PER_DAY = 0x1800B0;

struct FarAddress {
    uint16_t offset = 0;
    uint16_t segment = 0;
    friend bool operator==(FarAddress, FarAddress) = default;
};

using InterruptHandler = void (*)();

namespace detail {
inline std::array<uint8_t, LOW_MEMORY_BYTES> low_memory{};
}

// Byte, word and double-word access to low memory (little-endian, as on the
// PC). Ordinary RAM: no virtual time passes. Addresses wrap inside the area.
inline uint8_t read_low_memory_8(uint16_t address) {
    return detail::low_memory[address % LOW_MEMORY_BYTES];
}
inline void write_low_memory_8(uint16_t address, uint8_t value) {
    detail::low_memory[address % LOW_MEMORY_BYTES] = value;
}
uint16_t read_low_memory_16(uint16_t address);
void write_low_memory_16(uint16_t address, uint16_t value);
uint32_t read_low_memory_32(uint16_t address);
void write_low_memory_32(uint16_t address, uint32_t value);

// The vector of interrupt `number`: offset word at 4*number, segment word after.
FarAddress read_interrupt_vector(uint8_t number);
void write_interrupt_vector(uint8_t number, FarAddress address);

// The far address of a handler in the program's code segment; the same handler
// always gets the same address.
FarAddress code_address_of(InterruptHandler handler);
// Gives a handler a fixed far address (the BIOS's own entry points).
void place_handler(FarAddress address, InterruptHandler handler);
// The handler at a far address, or nullptr where no code is known there.
InterruptHandler handler_at(FarAddress address);

// A far jump to a saved vector: a tail call of the handler it names. An
// address with no known code behaves as a bare `iret`.
void far_jump(FarAddress address);

// Power-on state: all zero, no handlers known.
void reset_low_memory();

}  // namespace pc
