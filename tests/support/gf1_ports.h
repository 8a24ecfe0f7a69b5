// Drives the emulated GF1 through its ports the way a DOS driver does, for the
// card's tests and benchmark.
#pragma once

#include <cstdint>

#include "pc/gf1.h"
#include "pc/ports.h"

namespace testing_host {

struct Gf1Ports {
    uint16_t base = 0x220;

    uint16_t port(uint16_t offset) const { return static_cast<uint16_t>(base + offset); }

    void select_voice(uint8_t voice) const { pc::outb(port(pc::GF1_VOICE_SELECT), voice); }
    void select_register(uint8_t reg) const { pc::outb(port(pc::GF1_REGISTER_SELECT), reg); }
    void write8(uint8_t reg, uint8_t value) const {
        select_register(reg);
        pc::outb(port(pc::GF1_DATA_HIGH), value);
    }
    void write16(uint8_t reg, uint16_t value) const {
        select_register(reg);
        pc::outw(port(pc::GF1_DATA_LOW), value);
    }
    uint8_t read8(uint8_t reg) const {
        select_register(reg);
        return pc::inb(port(pc::GF1_DATA_HIGH));
    }
    uint16_t read16(uint8_t reg) const {
        select_register(reg);
        return pc::inw(port(pc::GF1_DATA_LOW));
    }
    // A sample address as the driver writes it: bits 19-7 in the high
    // register, bits 6-0 in bits 15-9 of the low one.
    void write_address(uint8_t high_reg, uint32_t address) const {
        write16(high_reg, static_cast<uint16_t>(address >> 7));
        write16(static_cast<uint8_t>(high_reg + 1), static_cast<uint16_t>((address & 0x7F) << 9));
    }
    void set_dram_address(uint32_t address) const {
        write16(pc::GF1_REG_DRAM_ADDRESS_LOW, static_cast<uint16_t>(address));
        write8(pc::GF1_REG_DRAM_ADDRESS_HIGH, static_cast<uint8_t>(address >> 16));
    }
    void poke(uint32_t address, uint8_t value) const {
        set_dram_address(address);
        pc::outb(port(pc::GF1_DRAM_DATA), value);
    }
    uint8_t peek(uint32_t address) const {
        set_dram_address(address);
        return pc::inb(port(pc::GF1_DRAM_DATA));
    }
    // Reset, the active-voice count, every voice and ramp stopped, then the
    // chip running with its DAC and line output on.
    void start(uint8_t active_voices_value) const {
        write8(pc::GF1_REG_RESET, 0);
        write8(pc::GF1_REG_RESET, pc::GF1_RESET_RUN);
        write8(pc::GF1_REG_ACTIVE_VOICES, active_voices_value);
        for (uint8_t voice = 0; voice < pc::GF1_VOICE_COUNT; ++voice) {
            select_voice(voice);
            write8(pc::GF1_REG_VOICE_CONTROL, pc::GF1_VOICE_STOPPED | pc::GF1_VOICE_STOP);
            write8(pc::GF1_REG_RAMP_CONTROL, pc::GF1_RAMP_STOPPED | pc::GF1_RAMP_STOP);
            write16(pc::GF1_REG_VOLUME, 0);
        }
        write8(pc::GF1_REG_RESET,
               pc::GF1_RESET_RUN | pc::GF1_RESET_DAC_ENABLE | pc::GF1_RESET_IRQ_ENABLE);
        pc::outb(port(pc::GF1_MIX_CONTROL), pc::GF1_MIX_LINE_IN_OFF);
    }
    // Plays the selected voice from `start` between loop_start and end
    // (looped or once) at a frequency control value and a volume word.
    void play(uint32_t start, uint32_t loop_start, uint32_t end, bool looped, uint16_t frequency,
              uint16_t volume, uint8_t pan) const {
        write8(pc::GF1_REG_VOICE_CONTROL, pc::GF1_VOICE_STOPPED | pc::GF1_VOICE_STOP);
        write_address(pc::GF1_REG_CURRENT_HIGH, start);
        write_address(pc::GF1_REG_LOOP_START_HIGH, loop_start);
        write_address(pc::GF1_REG_END_HIGH, end);
        write16(pc::GF1_REG_FREQUENCY, frequency);
        write16(pc::GF1_REG_VOLUME, volume);
        write8(pc::GF1_REG_PAN, pan);
        write8(pc::GF1_REG_VOICE_CONTROL, looped ? pc::GF1_VOICE_LOOP : 0);
    }
};

}  // namespace testing_host
