/*
 * Sets up video modes, registers and video memory, lets the clock run to a vertical retrace and
 * compares pixels of the frame handed to the scripted display. Drawing must come before the
 * retrace that composes the frame, and a register latched at a retrace needs one frame more to
 * show. The display in the fixture's machine keeps the last frame, and the pixel checks read from
 * there.
 */
#include <gtest/gtest.h>

#include "pc/bios_video.h"
#include "pc/clock.h"
#include "pc/ports.h"
#include "pc/vga.h"
#include "pc/video_memory.h"
#include "support/scripted_host.h"

namespace {

struct Rgb {
    uint8_t r, g, b;
    friend bool operator==(Rgb, Rgb) = default;
};

// Relies on the data port lying directly above its index port, as it does for the sequencer, the
// CRTC and the graphics controller.
void set_register(uint16_t index_port, uint8_t index, uint8_t value) {
    pc::outb(index_port, index);
    pc::outb(static_cast<uint16_t>(index_port + 1), value);
}

void set_colour(uint8_t colour, uint8_t r, uint8_t g, uint8_t b) {
    pc::outb(pc::DAC_WRITE_INDEX, colour);
    pc::outb(pc::DAC_DATA, r);
    pc::outb(pc::DAC_DATA, g);
    pc::outb(pc::DAC_DATA, b);
}

class FrameTest : public ::testing::Test {
  protected:
    FrameTest() { machine.display.count_frames = true; }

    // Runs to the next retrace start, which composes and shows a frame.
    void run_one_frame() {
        // Retraces are numbered from 0, so the count of those already past is also the number of
        // the next one. Its start must not lie behind the clock, because the subtraction is
        // unsigned.
        const uint64_t next = pc::vga_retrace_start_ns(pc::vga_frame_count());
        pc::spend(next - pc::now_ns());
    }
    // Rows are packed without padding at three bytes per pixel. There is no bounds check, so a
    // frame must have been shown and x and y must lie inside it.
    Rgb pixel(int x, int y) const {
        const auto& frame = machine.display.last_frame;
        const size_t at = (static_cast<size_t>(y) * frame.width + x) * 3;
        return Rgb{frame.rgb[at], frame.rgb[at + 1], frame.rgb[at + 2]};
    }

    testing_host::ScriptedPc machine;
};

TEST_F(FrameTest, Mode13hShowsLinearBytesThroughTheDac) {
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_CHAINED_320X200);
    // The 6-bit components are spread over 0 to 255: 63 shows as 255 and 32 as 130, while 64 loses
    // its only set bit.
    set_colour(200, 63, 32, 64);  // 64 keeps no bits: black
    pc::write_video_8(199 * 320 + 318, 200);
    pc::write_video_8(5, 15);  // default white
    run_one_frame();
    const auto& frame = machine.display.last_frame;
    ASSERT_EQ(frame.width, 320);
    ASSERT_EQ(frame.height, 200);
    EXPECT_EQ(frame.time_ns, pc::vga_retrace_start_ns(frame.frame_number));
    EXPECT_EQ(pixel(318, 199), (Rgb{255, 130, 0}));
    EXPECT_EQ(pixel(5, 0), (Rgb{255, 255, 255}));
    EXPECT_EQ(pixel(4, 0), (Rgb{0, 0, 0}));
}

TEST_F(FrameTest, UnchainedModeShowsFourHundredRowsOfFourPlanes) {
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_CHAINED_320X200);
    // These four writes turn the chained mode into the unchained one: chain-4 goes off so that the
    // map mask picks the planes, each row is shown once instead of twice, which gives 400 rows,
    // and the CRTC counts addresses in bytes.
    set_register(pc::SEQ_INDEX, pc::SEQ_MEMORY_MODE, 0x06);
    set_register(pc::CRTC_INDEX, pc::CRTC_MAX_SCAN_LINE, 0x40);
    set_register(pc::CRTC_INDEX, pc::CRTC_UNDERLINE_LOCATION, 0x00);
    set_register(pc::CRTC_INDEX, pc::CRTC_MODE_CONTROL, 0xE3);
    // Must come before the map mask is narrowed, while a store still reaches all four planes:
    // 16000 stores of 4 bytes clear offsets 0 to 63999 in each.
    pc::fill_video_32(0, 0, 16000);  // the chained clear left three quarters of the planes
    set_register(pc::SEQ_INDEX, pc::SEQ_MAP_MASK, 0x04);
    pc::write_video_8(399 * 80 + 10, 4);  // pixel (42, 399)
    run_one_frame();
    ASSERT_EQ(machine.display.last_frame.height, 400);
    EXPECT_EQ(pixel(42, 399), (Rgb{170, 0, 0}));
    EXPECT_EQ(pixel(41, 399), (Rgb{0, 0, 0}));
    EXPECT_EQ(pixel(43, 399), (Rgb{0, 0, 0}));
}

TEST_F(FrameTest, Mode0DhMapsValuesEightToFifteenToDacColoursSixteenOn) {
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_PLANAR_320X200);
    // DAC colour 9 is made black, so the pixel would come out black if value 9 went to the DAC
    // unchanged instead of as colour 17.
    set_colour(9, 0, 0, 0);
    set_colour(17, 10, 20, 30);
    set_colour(1, 63, 63, 63);
    // Colour value 9 (planes 0 and 3) at pixel (10, 3): bit 5 of byte 3*40 + 1.
    set_register(pc::SEQ_INDEX, pc::SEQ_MAP_MASK, 0x09);
    pc::write_video_8(3 * 40 + 1, 0x20);
    // Colour value 1 at pixel (0, 0).
    set_register(pc::SEQ_INDEX, pc::SEQ_MAP_MASK, 0x01);
    pc::write_video_8(0, 0x80);
    run_one_frame();
    ASSERT_EQ(machine.display.last_frame.height, 200);
    EXPECT_EQ(pixel(10, 3), (Rgb{40, 81, 121}));
    EXPECT_EQ(pixel(0, 0), (Rgb{255, 255, 255}));
    EXPECT_EQ(pixel(1, 0), (Rgb{0, 0, 0}));
}

TEST_F(FrameTest, StartAddressIsLatchedAtTheRetraceAndShowsFromTheNextFrame) {
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_PLANAR_320X200);
    pc::write_video_8(8000, 0xFF);  // page 2's first eight pixels: value 15
    run_one_frame();
    // 1F40h is 8000, which is 200 rows of 40 bytes. Both halves are written between the same two
    // retraces, so no half-changed address is latched.
    set_register(pc::CRTC_INDEX, pc::CRTC_START_ADDRESS_HIGH, 0x1F);
    set_register(pc::CRTC_INDEX, pc::CRTC_START_ADDRESS_LOW, 0x40);
    run_one_frame();  // composed with the address latched before the write
    EXPECT_EQ(pixel(0, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(pc::vga_latched_start_address(), 8000);
    run_one_frame();
    EXPECT_EQ(pixel(0, 0), (Rgb{255, 255, 255}));
}

TEST_F(FrameTest, TextModeAndAnUnwillingDisplayComposeNothing) {
    run_one_frame();  // power-on: text mode
    EXPECT_EQ(machine.display.frames_shown, 0u);
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_CHAINED_320X200);
    machine.display.count_frames = false;
    run_one_frame();
    EXPECT_EQ(machine.display.frames_shown, 0u);
    machine.display.count_frames = true;
    run_one_frame();
    EXPECT_EQ(machine.display.frames_shown, 1u);
    // Frame numbers count retraces, also those at which nothing was shown. The count has already
    // moved past this frame's own retrace, hence the minus one.
    EXPECT_EQ(machine.display.last_frame.frame_number, pc::vga_frame_count() - 1);
}

}  // namespace
