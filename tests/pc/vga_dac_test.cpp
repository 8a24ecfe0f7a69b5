/*
 * Sets VGA palette colours through the DAC ports and checks what is stored, how the index moves on
 * and what the accesses cost. A colour goes in as an index write followed by red, green and blue
 * on the same data port, so the order of the port accesses carries the meaning. The tests share no
 * state beyond the scripted machine that the fixture builds for each one.
 */
#include <gtest/gtest.h>

#include "pc/ports.h"
#include "pc/vga.h"
#include "support/scripted_host.h"

namespace {

struct DacTest : ::testing::Test {
    testing_host::ScriptedPc machine;

    void write_colour(uint8_t colour, uint8_t r, uint8_t g, uint8_t b) {
        pc::outb(pc::DAC_WRITE_INDEX, colour);
        pc::outb(pc::DAC_DATA, r);
        pc::outb(pc::DAC_DATA, g);
        pc::outb(pc::DAC_DATA, b);
    }
};

TEST_F(DacTest, WritesAdvanceAfterBlueAndReadsFollowTheReadIndex) {
    pc::outb(pc::DAC_WRITE_INDEX, 255);
    for (uint8_t v : {1, 2, 3, 4, 5, 6}) pc::outb(pc::DAC_DATA, v);
    EXPECT_EQ(pc::vga_dac_colour(255), (pc::DacColour{1, 2, 3}));
    EXPECT_EQ(pc::vga_dac_colour(0), (pc::DacColour{4, 5, 6}));  // 255 wraps to 0
    // Two complete colours moved the index from 255 to 0 and then to 1.
    EXPECT_EQ(pc::inb(pc::DAC_WRITE_INDEX), 1);

    pc::outb(pc::DAC_READ_INDEX, 255);
    EXPECT_EQ(pc::inb(pc::DAC_READ_INDEX), pc::DAC_STATE_READ);
    std::vector<uint8_t> read;
    for (int i = 0; i < 6; ++i) read.push_back(pc::inb(pc::DAC_DATA));
    EXPECT_EQ(read, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST_F(DacTest, KeepsTheLowSixBitsOfEachComponent) {
    // Bits 6 and 7 are lost: 64 (40h) becomes 0, 7Fh becomes 3Fh and C1h becomes 01h.
    write_colour(7, 64, 0x7F, 0xC1);
    EXPECT_EQ(pc::vga_dac_colour(7), (pc::DacColour{0, 0x3F, 0x01}));
}

TEST_F(DacTest, PartialTripletIsDroppedWhenAnIndexIsSetAgain) {
    write_colour(5, 10, 20, 30);
    pc::outb(pc::DAC_WRITE_INDEX, 5);
    pc::outb(pc::DAC_DATA, 40);
    pc::outb(pc::DAC_DATA, 50);
    pc::outb(pc::DAC_WRITE_INDEX, 6);  // restarts at red
    pc::outb(pc::DAC_DATA, 1);
    pc::outb(pc::DAC_DATA, 2);
    pc::outb(pc::DAC_DATA, 3);
    EXPECT_EQ(pc::vga_dac_colour(5), (pc::DacColour{10, 20, 30}));
    EXPECT_EQ(pc::vga_dac_colour(6), (pc::DacColour{1, 2, 3}));
}

TEST_F(DacTest, EachPortAccessCostsLocalBusTime) {
    const uint64_t before = pc::now_ns();
    write_colour(1, 1, 1, 1);
    // One index write and three data writes make the four accesses.
    EXPECT_EQ(pc::now_ns() - before, 4 * pc::profile::LOCAL_BUS_PORT_ACCESS_NS);
}

}  // namespace
