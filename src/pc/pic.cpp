/*
 * Tracks each interrupt line as one bit that moves from requested to in service and is cleared by
 * an end-of-interrupt command. Whatever may make a line presentable, a new request, a mask write
 * or that command, also asks for an interrupt check.
 */
#include "pc/pic.h"

#include "pc/clock.h"
#include "pc/ports.h"

namespace pc {
namespace {

uint8_t request_register = 0;
uint8_t in_service_register = 0;
uint8_t mask_register = 0;

uint8_t read_pic_port(uint16_t port) {
    return port == PIC_MASK_PORT ? mask_register : request_register;
}

void write_pic_port(uint16_t port, uint8_t value) {
    if (port == PIC_MASK_PORT) {
        mask_register = value;
        request_interrupt_check();
        return;
    }
    if (value == PIC_NONSPECIFIC_EOI && in_service_register != 0) {
        // Clears the highest-priority (lowest-numbered) line in service.
        in_service_register &= static_cast<uint8_t>(in_service_register - 1);
        request_interrupt_check();
    }
}

}  // namespace

void raise_irq(uint8_t line) {
    request_register |= static_cast<uint8_t>(1u << line);
    request_interrupt_check();
}

int presentable_irq() {
    // A masked request is only hidden here; it stays in request_register and can be presented once
    // unmasked.
    const uint8_t candidates = request_register & static_cast<uint8_t>(~mask_register);
    for (int line = 0; line < 8; ++line) {
        const uint8_t bit = static_cast<uint8_t>(1u << line);
        if (in_service_register & bit) return -1;  // an equal or higher one is in service
        if (candidates & bit) return line;
    }
    return -1;
}

void acknowledge_irq(uint8_t line) {
    const uint8_t bit = static_cast<uint8_t>(1u << line);
    request_register &= static_cast<uint8_t>(~bit);
    in_service_register |= bit;
}

uint8_t irqs_in_service() { return in_service_register; }

void reset_pic() {
    request_register = 0;
    in_service_register = 0;
    mask_register = 0;
    claim_ports(PIC_COMMAND_PORT, PIC_MASK_PORT, read_pic_port, write_pic_port,
                profile::ISA_PORT_ACCESS_NS);
}

}  // namespace pc
