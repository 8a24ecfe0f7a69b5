/*
 * Builds word and double-word access from the header's byte accessors and keeps the table that
 * turns far addresses into C++ functions. A vector in low memory is only four bytes of data;
 * handler_at looks such an address up in placed_handlers, and far_jump calls what it finds. Both
 * code_address_of and place_handler fill that table, and reset_low_memory empties it together with
 * the bytes.
 */
#include "pc/low_memory.h"

#include <vector>

namespace pc {
namespace {

// The program's code segment: where `code_address_of` places its handlers.
constexpr uint16_t PROGRAM_CODE_SEGMENT = 0x1000;
// Handlers are spaced this far apart in that segment.
constexpr uint16_t HANDLER_SPACING = 0x10;

struct PlacedHandler {
    FarAddress address;
    InterruptHandler handler;
};
// Searched from the front, so the first entry with a matching address wins.
std::vector<PlacedHandler> placed_handlers;

}  // namespace

uint16_t read_low_memory_16(uint16_t address) {
    // Each byte wraps on its own: a word at 04FFh takes its high byte from 0000h.
    return static_cast<uint16_t>(read_low_memory_8(address) |
                                 read_low_memory_8(static_cast<uint16_t>(address + 1)) << 8);
}

void write_low_memory_16(uint16_t address, uint16_t value) {
    write_low_memory_8(address, static_cast<uint8_t>(value));
    write_low_memory_8(static_cast<uint16_t>(address + 1), static_cast<uint8_t>(value >> 8));
}

uint32_t read_low_memory_32(uint16_t address) {
    return read_low_memory_16(address) |
           static_cast<uint32_t>(read_low_memory_16(static_cast<uint16_t>(address + 2))) << 16;
}

void write_low_memory_32(uint16_t address, uint32_t value) {
    write_low_memory_16(address, static_cast<uint16_t>(value));
    write_low_memory_16(static_cast<uint16_t>(address + 2), static_cast<uint16_t>(value >> 16));
}

FarAddress read_interrupt_vector(uint8_t number) {
    const uint16_t address = static_cast<uint16_t>(number * 4);
    return FarAddress{read_low_memory_16(address),
                      read_low_memory_16(static_cast<uint16_t>(address + 2))};
}

void write_interrupt_vector(uint8_t number, FarAddress address) {
    // Interrupt 08h has its offset at 20h and its segment at 22h; FFh ends at 3FFh, so the vectors
    // stay inside the area.
    const uint16_t at = static_cast<uint16_t>(number * 4);
    write_low_memory_16(at, address.offset);
    write_low_memory_16(static_cast<uint16_t>(at + 2), address.segment);
}

FarAddress code_address_of(InterruptHandler handler) {
    uint16_t next_offset = 0;
    for (const PlacedHandler& placed : placed_handlers) {
        if (placed.handler == handler && placed.address.segment == PROGRAM_CODE_SEGMENT) {
            return placed.address;
        }
        if (placed.address.segment == PROGRAM_CODE_SEGMENT) {
            // The first handler gets 1000:0000, the next 1000:0010; entries in other segments
            // don't move the offset.
            next_offset = static_cast<uint16_t>(placed.address.offset + HANDLER_SPACING);
        }
    }
    const FarAddress address{next_offset, PROGRAM_CODE_SEGMENT};
    placed_handlers.push_back({address, handler});
    return address;
}

void place_handler(FarAddress address, InterruptHandler handler) {
    for (PlacedHandler& placed : placed_handlers) {
        if (placed.address == address) {
            // Appending instead would leave the old handler in front, where handler_at finds it
            // first.
            placed.handler = handler;
            return;
        }
    }
    placed_handlers.push_back({address, handler});
}

InterruptHandler handler_at(FarAddress address) {
    for (const PlacedHandler& placed : placed_handlers) {
        if (placed.address == address) return placed.handler;
    }
    return nullptr;
}

void far_jump(FarAddress address) {
    if (InterruptHandler handler = handler_at(address)) handler();
}

void reset_low_memory() {
    detail::low_memory.fill(0);
    placed_handlers.clear();
}

}  // namespace pc
