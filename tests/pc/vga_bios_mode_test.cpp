/*
 * Sets video modes through the BIOS and checks the state they leave behind. A parameterised test
 * takes one table row per mode and compares registers, read back through the ports, and palette
 * entries with it. The other tests look at the chained mode's palette in detail, and at what a
 * mode change clears in video memory and reports to the host. Each test needs its scripted machine
 * constructed before the first BIOS or port call.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "pc/bios_video.h"
#include "pc/ports.h"
#include "pc/vga.h"
#include "pc/video_memory.h"
#include "support/scripted_host.h"

namespace {

// Works for the register sets whose data port directly follows their index port. The index written
// stays selected afterwards.
uint8_t read_register(uint16_t index_port, uint8_t index) {
    pc::outb(index_port, index);
    return pc::inb(static_cast<uint16_t>(index_port + 1));
}

// The attribute controller takes index and data through one port in turn. Reading the status port
// first makes the next write count as an index; otherwise it could land as data in a palette
// register. The added bit keeps the display enabled while the index is set.
uint8_t read_attribute(uint8_t index) {
    pc::inb(pc::INPUT_STATUS_1);
    pc::outb(pc::ATTRIBUTE_INDEX_DATA, index | pc::AC_PALETTE_ADDRESS_SOURCE);
    return pc::inb(pc::ATTRIBUTE_DATA_READ);
}

// The rows below fill this by position, so the order of the fields must match the order of their
// values.
struct ModeCase {
    uint8_t mode;
    uint8_t map_mask, memory_mode, graphics_mode, miscellaneous;
    uint8_t max_scan_line, offset, underline, mode_control;
    uint8_t attribute_9, attribute_mode;
    pc::DacColour dac_22;
};

class BiosModeTest : public ::testing::TestWithParam<ModeCase> {
  protected:
    testing_host::ScriptedPc machine;
};

TEST_P(BiosModeTest, LeavesTheRegistersAndPaletteOfTheMode) {
    const ModeCase& c = GetParam();
    pc::bios::set_video_mode(c.mode);
    EXPECT_EQ(read_register(pc::SEQ_INDEX, pc::SEQ_MAP_MASK), c.map_mask);
    EXPECT_EQ(read_register(pc::SEQ_INDEX, pc::SEQ_MEMORY_MODE), c.memory_mode);
    EXPECT_EQ(read_register(pc::GC_INDEX, pc::GC_GRAPHICS_MODE), c.graphics_mode);
    EXPECT_EQ(read_register(pc::GC_INDEX, pc::GC_MISCELLANEOUS), c.miscellaneous);
    // The bit mask, the start address, DAC entry 0 and the pel mask are the same after every mode
    // tested, so they are written here and not in the table.
    EXPECT_EQ(read_register(pc::GC_INDEX, pc::GC_BIT_MASK), 0xFF);
    EXPECT_EQ(read_register(pc::CRTC_INDEX, pc::CRTC_MAX_SCAN_LINE), c.max_scan_line);
    // A row advances each plane by twice this value. In mode 0Dh, 14h gives 40 bytes of 8 pixels,
    // and in mode 13h, 28h gives 80 bytes in each of four planes: 320 pixels both times.
    EXPECT_EQ(read_register(pc::CRTC_INDEX, pc::CRTC_OFFSET), c.offset);
    EXPECT_EQ(read_register(pc::CRTC_INDEX, pc::CRTC_UNDERLINE_LOCATION), c.underline);
    EXPECT_EQ(read_register(pc::CRTC_INDEX, pc::CRTC_MODE_CONTROL), c.mode_control);
    EXPECT_EQ(read_register(pc::CRTC_INDEX, pc::CRTC_START_ADDRESS_HIGH), 0);
    EXPECT_EQ(read_register(pc::CRTC_INDEX, pc::CRTC_START_ADDRESS_LOW), 0);
    EXPECT_EQ(read_attribute(9), c.attribute_9);
    EXPECT_EQ(read_attribute(pc::AC_MODE_CONTROL), c.attribute_mode);
    EXPECT_EQ(pc::vga_dac_colour(0), (pc::DacColour{0, 0, 0}));
    // This entry differs in all three modes, so it shows which palette was loaded.
    EXPECT_EQ(pc::vga_dac_colour(22), c.dac_22);
    EXPECT_EQ(pc::inb(pc::DAC_PEL_MASK), 0xFF);
}

// Test names may hold only letters, digits and underscores and must be unique, which the mode
// number ensures: 13h gives mode_13h.
std::string mode_name(const ::testing::TestParamInfo<ModeCase>& info) {
    char name[16];
    std::snprintf(name, sizeof name, "mode_%02Xh", info.param.mode);
    return name;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, BiosModeTest,
    ::testing::Values(
        ModeCase{
            0x03, 0x03, 0x02, 0x10, 0x0E, 0x4F, 0x28, 0x1F, 0xA3, 0x39, 0x0C, {0x2A, 0x3F, 0x00}},
        ModeCase{
            0x0D, 0x0F, 0x06, 0x00, 0x05, 0xC0, 0x14, 0x00, 0xE3, 0x11, 0x01, {0x3F, 0x3F, 0x15}},
        ModeCase{
            0x13, 0x0F, 0x0E, 0x40, 0x05, 0x41, 0x28, 0x40, 0xA3, 0x09, 0x41, {0x14, 0x14, 0x14}}),
    mode_name);

TEST(BiosModeSetTest, ChainedPaletteHasTheHueWheelsAndEightBlacks) {
    testing_host::ScriptedPc machine;
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_CHAINED_320X200);
    // Brown: green is half of red, where an even mix would give a dark yellow.
    EXPECT_EQ(pc::vga_dac_colour(6), (pc::DacColour{0x2A, 0x15, 0x00}));
    // The wheels start at entry 32 and have 24 steps each: blue at 32, magenta at 36, yellow at
    // 44, and at 55 the last step before blue comes round again.
    EXPECT_EQ(pc::vga_dac_colour(32), (pc::DacColour{0x00, 0x00, 0x3F}));
    EXPECT_EQ(pc::vga_dac_colour(36), (pc::DacColour{0x3F, 0x00, 0x3F}));
    EXPECT_EQ(pc::vga_dac_colour(44), (pc::DacColour{0x3F, 0x3F, 0x00}));
    EXPECT_EQ(pc::vga_dac_colour(55), (pc::DacColour{0x00, 0x10, 0x3F}));
    EXPECT_EQ(pc::vga_dac_colour(139), (pc::DacColour{0x1C, 0x18, 0x0E}));
    // Nine wheels of 24 fill entries 32 to 247, so this is the last colour before the blacks.
    EXPECT_EQ(pc::vga_dac_colour(247), (pc::DacColour{0x0B, 0x0C, 0x10}));
    EXPECT_EQ(pc::vga_dac_colour(248), (pc::DacColour{0, 0, 0}));
}

TEST(BiosModeSetTest, ClearsWhatTheWindowReachesAndTellsTheHost) {
    testing_host::ScriptedPc machine;
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_PLANAR_320X200);
    // Fills the whole window with a nonzero value, so that a byte the next mode set skips can be
    // told from one it clears.
    pc::fill_video_8(0, 0xFF, 0x10000);
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_CHAINED_320X200);
    EXPECT_EQ(machine.display.graphics_mode_sets, 2);
    // Chained, the 64 KB window reaches every fourth plane address.
    for (uint8_t plane = 0; plane < 4; ++plane) {
        EXPECT_EQ(pc::vga_plane_byte(plane, 0x4000), 0);
        // 4001h is not a multiple of four, so the chained clear passes it by and the old fill
        // shows through. The planar mode set that follows reaches it.
        EXPECT_EQ(pc::vga_plane_byte(plane, 0x4001), 0xFF);
    }
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_PLANAR_320X200);
    for (uint8_t plane = 0; plane < 4; ++plane) EXPECT_EQ(pc::vga_plane_byte(plane, 0x4001), 0);

    // Compared as a difference, since the earlier mode sets may already have cleared the console.
    const int clears = machine.console.clear_count;
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_TEXT_80X25);
    EXPECT_EQ(machine.console.clear_count, clears + 1);
    EXPECT_EQ(machine.display.text_mode_sets, 1);
    EXPECT_EQ(machine.display.graphics_mode_sets, 3);
    // A blank text cell: character 20h, a space, in the low byte and attribute 07h, light grey on
    // black, in the high byte.
    EXPECT_EQ(pc::read_video_16(0), 0x0720);
}

}  // namespace
