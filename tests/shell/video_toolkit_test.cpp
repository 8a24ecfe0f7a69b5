/*
 * Runs the screen helpers on the scripted machine and reads their effect back from VGA registers,
 * planes, DAC colours and a rendered frame. Time is virtual: tests move it with pc::spend and
 * compare pc::now_ns with computed retrace starts. Each test gets a new fixture, and with it a
 * machine of its own.
 */
#include "shell/video_toolkit.h"

#include <gtest/gtest.h>

#include "pc/bios_video.h"
#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/ports.h"
#include "pc/vga.h"
#include "pc/video_memory.h"
#include "support/scripted_host.h"

namespace {

// Index and data ports are neighbours in the sequencer, graphics controller and CRTC, so one
// helper serves all three. It leaves the index port on the register it read.
uint8_t read_register(uint16_t index_port, uint8_t index) {
    pc::outb(index_port, index);
    return pc::inb(static_cast<uint16_t>(index_port + 1));
}

struct VideoToolkitTest : ::testing::Test {
    testing_host::ScriptedPc machine;
};

TEST_F(VideoToolkitTest, RetraceWaitFromInsideARetraceReturnsAtTheStartOfTheNext) {
    // Puts the clock 10 microseconds into retrace 2. A wait that only asked whether a retrace is
    // on would return at once.
    pc::spend(pc::vga_retrace_start_ns(2) + 10'000 - pc::now_ns());
    ASSERT_TRUE(pc::vga_in_vertical_retrace(pc::now_ns()));
    shell::wait_vertical_retrace();
    const uint64_t next = pc::vga_retrace_start_ns(3);
    EXPECT_GE(pc::now_ns(), next);
    // The start is noticed only through port reads, so the return may lag it by up to two
    // accesses.
    EXPECT_LE(pc::now_ns(), next + 2 * pc::profile::LOCAL_BUS_PORT_ACCESS_NS);
    // This call begins just inside retrace 3, so it has to let that one pass and stop at 4.
    shell::wait_vertical_retrace();
    EXPECT_GE(pc::now_ns(), pc::vga_retrace_start_ns(4));
    EXPECT_LE(pc::now_ns(),
              pc::vga_retrace_start_ns(4) + 2 * pc::profile::LOCAL_BUS_PORT_ACCESS_NS);
}

TEST_F(VideoToolkitTest, DisplayStartWritesHighThenLowByte) {
    struct Case {
        uint16_t address;
        uint8_t high, low;
    };
    // 8000 is 1F40h, so 1Fh belongs in the high register and 40h in the low one. The halves differ
    // in each case, which exposes a swap.
    for (const Case c :
         {Case{8000, 0x1F, 0x40}, Case{0x00FF, 0x00, 0xFF}, Case{0xABCD, 0xAB, 0xCD}}) {
        shell::set_display_start(c.address);
        EXPECT_EQ(read_register(pc::CRTC_INDEX, pc::CRTC_START_ADDRESS_HIGH), c.high) << c.address;
        EXPECT_EQ(read_register(pc::CRTC_INDEX, pc::CRTC_START_ADDRESS_LOW), c.low) << c.address;
        EXPECT_TRUE(pc::interrupts_enabled());
    }
}

TEST_F(VideoToolkitTest, UnchainedModeClearsAllPlanesAndAByteSetsFourNeighbours) {
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_PLANAR_320X200);
    // Filling the whole 64K window also puts junk past byte 64000, which the check at 64001 needs
    // to show where the clear ends.
    pc::fill_video_8(0, 0x77, 0x10000);  // junk in every plane
    shell::set_unchained_400_line_mode();
    EXPECT_EQ(read_register(pc::SEQ_INDEX, pc::SEQ_MEMORY_MODE), 0x06);
    EXPECT_EQ(read_register(pc::GC_INDEX, pc::GC_GRAPHICS_MODE), 0x40);
    EXPECT_EQ(read_register(pc::GC_INDEX, pc::GC_MISCELLANEOUS), 0x05);
    EXPECT_EQ(read_register(pc::CRTC_INDEX, pc::CRTC_MAX_SCAN_LINE), 0x40);
    EXPECT_EQ(read_register(pc::CRTC_INDEX, pc::CRTC_UNDERLINE_LOCATION), 0x00);
    EXPECT_EQ(read_register(pc::CRTC_INDEX, pc::CRTC_MODE_CONTROL), 0xE3);
    for (uint8_t plane = 0; plane < 4; ++plane) {
        for (uint32_t address = 0; address < 64000; ++address) {
            ASSERT_EQ(pc::vga_plane_byte(plane, static_cast<uint16_t>(address)), 0);
        }
        EXPECT_EQ(pc::vga_plane_byte(plane, 64001), 0x77);  // beyond the clear
    }

    machine.display.count_frames = true;
    // A row takes 80 bytes, and each address holds four pixels, one per plane. Byte 7 therefore
    // starts at pixel 28, and one write sets all four only if the mode set left every plane
    // enabled for writing.
    pc::write_video_8(123 * 80 + 7, 9);  // pixels 28..31 of row 123
    // Runs on to the next retrace, so that last_frame shows the byte just written.
    pc::spend(pc::vga_retrace_start_ns(pc::vga_frame_count()) - pc::now_ns());
    const auto& frame = machine.display.last_frame;
    ASSERT_EQ(frame.height, 400);
    auto red_at = [&](int x, int y) { return frame.rgb[(y * 320 + x) * 3]; };
    // Red 15h is 21 of 63, which scales to 21 * 255 / 63 = 85.
    for (int x = 28; x < 32; ++x) EXPECT_EQ(red_at(x, 123), 85) << x;  // light blue 15,15,3F
    EXPECT_EQ(red_at(27, 123), 0);
    EXPECT_EQ(red_at(32, 123), 0);
    EXPECT_EQ(red_at(28, 122), 0);
}

TEST_F(VideoToolkitTest, LoadPaletteAndRasterMark) {
    shell::Palette palette{};
    // Colour 255 starts at byte 765, and 765 % 64 = 61, hence 61, 62, 63 below.
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i % 64);
    shell::load_palette(palette);
    EXPECT_EQ(pc::vga_dac_colour(0), (pc::DacColour{0, 1, 2}));
    EXPECT_EQ(pc::vga_dac_colour(255), (pc::DacColour{61, 62, 63}));
    shell::mark_raster_time();
    EXPECT_EQ(pc::vga_dac_colour(0), (pc::DacColour{63, 0, 0}));
    EXPECT_EQ(pc::vga_dac_colour(1), (pc::DacColour{3, 4, 5}));
}

}  // namespace
