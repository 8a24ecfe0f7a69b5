#include "support/gf1_ports.h"

#include <gtest/gtest.h>

#include "pc/gf1.h"
#include "pc/ports.h"
#include "support/scripted_host.h"

namespace {

using testing_host::Gf1Ports;

TEST(Gf1Ports, DramBytesAreWrittenAndReadAtTheirTwentyBitAddress) {
    testing_host::ScriptedPc machine;
    const Gf1Ports card{0x240};
    const uint32_t addresses[] = {0x00000, 0x0FFFF, 0x10000, 0x12345, 0xABCDE, 0xFFFFF};
    uint8_t value = 0x11;
    for (const uint32_t address : addresses) card.poke(address, value++);
    value = 0x11;
    for (const uint32_t address : addresses) {
        EXPECT_EQ(card.peek(address), value) << std::hex << address;
        EXPECT_EQ(pc::gf1_peek_dram(address), value) << std::hex << address;
        ++value;
    }
    // No auto-increment: a second write at the same address replaces the byte.
    card.set_dram_address(0x54321);
    pc::outb(card.port(pc::GF1_DRAM_DATA), 0xAA);
    pc::outb(card.port(pc::GF1_DRAM_DATA), 0xBB);
    EXPECT_EQ(pc::gf1_peek_dram(0x54321), 0xBB);
    EXPECT_EQ(pc::gf1_peek_dram(0x54322), 0x00);
}

TEST(Gf1Ports, OneCardAnswersAtEveryBasePort) {
    testing_host::ScriptedPc machine;
    for (const uint16_t base : pc::GF1_BASE_PORTS) {
        Gf1Ports{base}.poke(base, static_cast<uint8_t>(base >> 4));
    }
    for (const uint16_t base : pc::GF1_BASE_PORTS) {
        EXPECT_EQ(Gf1Ports{0x210}.peek(base), static_cast<uint8_t>(base >> 4));
        EXPECT_EQ(pc::inb(static_cast<uint16_t>(base + 0x101)), 0xFF);  // not decoded: empty bus
        EXPECT_EQ(pc::inb(static_cast<uint16_t>(base + 0x006)), 0x00);  // no interrupt pending
    }
    EXPECT_EQ(pc::inb(0x260 + pc::GF1_DATA_LOW), 0xFF);  // no card there
}

TEST(Gf1Ports, RegistersKeepTheChipsBitLayout) {
    testing_host::ScriptedPc machine;
    const Gf1Ports card;
    card.select_voice(5);
    card.write_address(pc::GF1_REG_CURRENT_HIGH, 0x12345);
    EXPECT_EQ(card.read16(pc::GF1_REG_CURRENT_HIGH | pc::GF1_READ), 0x0246);
    EXPECT_EQ(card.read16(pc::GF1_REG_CURRENT_LOW | pc::GF1_READ), 0x8A00);
    EXPECT_EQ(pc::gf1_voice_state(5).position, 0x12345u << 9);

    // Loop start and end keep only a 4-bit fraction.
    card.write16(pc::GF1_REG_END_LOW, 0x81FF);
    EXPECT_EQ(card.read16(pc::GF1_REG_END_LOW | pc::GF1_READ), 0x81E0);

    // The 8-bit ramp limits take the high byte of a word written whole.
    card.write16(pc::GF1_REG_RAMP_END, 0xDF80);
    EXPECT_EQ(card.read8(pc::GF1_REG_RAMP_END | pc::GF1_READ), 0xDF);

    // A byte to data low only latches; the data-high write commits both,
    // even after another register was selected in between.
    card.select_register(pc::GF1_REG_FREQUENCY);
    pc::outb(card.port(pc::GF1_DATA_LOW), 0x34);
    EXPECT_EQ(pc::gf1_voice_state(5).frequency, 0);
    card.select_register(pc::GF1_REG_VOLUME);
    pc::outb(card.port(pc::GF1_DATA_HIGH), 0x12);
    EXPECT_EQ(card.read16(pc::GF1_REG_VOLUME | pc::GF1_READ), 0x1230);

    // Other voices are untouched.
    EXPECT_EQ(pc::gf1_voice_state(4).position, 0u);
    card.write8(pc::GF1_REG_ACTIVE_VOICES, 0xD3);
    EXPECT_EQ(card.read8(pc::GF1_REG_ACTIVE_VOICES | pc::GF1_READ), 0xD3);
    EXPECT_EQ(card.read8(pc::GF1_REG_IRQ_SOURCE), 0xE0);
}

TEST(Gf1Ports, HoldingTheChipInResetClearsItsEnables) {
    testing_host::ScriptedPc machine;
    const Gf1Ports card;
    card.write8(pc::GF1_REG_RESET, 0x07);
    EXPECT_EQ(card.read8(pc::GF1_REG_RESET), 0x07);
    card.write8(pc::GF1_REG_RESET, 0x06);
    EXPECT_EQ(card.read8(pc::GF1_REG_RESET), 0x00);
}

}  // namespace
