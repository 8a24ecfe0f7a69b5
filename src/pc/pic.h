// The 8259A interrupt controller, master only: IRQ 0-7 to vectors 08h-0Fh.
#pragma once

#include <cstdint>

namespace pc {

constexpr uint16_t PIC_COMMAND_PORT = 0x20;  // end-of-interrupt commands
constexpr uint16_t PIC_MASK_PORT = 0x21;     // interrupt mask register
constexpr uint8_t PIC_NONSPECIFIC_EOI = 0x20;
constexpr uint8_t PIC_VECTOR_BASE = 0x08;  // IRQ n arrives as interrupt 8+n

// A device raises its line: the request stays pending until delivered.
void raise_irq(uint8_t line);

// The line the controller would present now (highest priority pending,
// unmasked, above everything in service), or -1.
int presentable_irq();

// The CPU takes the presented request: it moves from pending to in service.
void acknowledge_irq(uint8_t line);

// The lines in service, as a bit mask (for tests and the console).
uint8_t irqs_in_service();

void reset_pic();

}  // namespace pc
