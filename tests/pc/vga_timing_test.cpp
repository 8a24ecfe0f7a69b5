/*
 * Checks the retrace times, the two bits of the input status port and the frame count against the
 * VGA's dot clock. Times come from exact fractions rounded to nanoseconds, so the checks sit one
 * or two nanoseconds beside an edge. The clock runs forward, so each test visits its moments in
 * rising order.
 */
#include <gtest/gtest.h>

#include "pc/clock.h"
#include "pc/ports.h"
#include "pc/vga.h"
#include "support/scripted_host.h"

namespace {

// Does nothing when the clock is already at or past the time, which also keeps the unsigned
// difference from wrapping.
void advance_to(uint64_t time_ns) {
    if (time_ns > pc::now_ns()) pc::spend(time_ns - pc::now_ns());
}

bool retrace_bit_at(uint64_t time_ns) {
    advance_to(time_ns);
    return (pc::inb(pc::INPUT_STATUS_1) & pc::INPUT_STATUS_VERTICAL_RETRACE) != 0;
}

TEST(VgaTimingTest, FramesFollowTheDotClockExactly) {
    // 359200 dots of 40000/1007 ns each: 14268123.1 ns, 70.086 Hz.
    EXPECT_EQ(pc::vga_retrace_start_ns(0), 13'092'354u);  // line 412: ceil(329600 * 40000 / 1007)
    EXPECT_EQ(pc::vga_retrace_start_ns(1) - pc::vga_retrace_start_ns(0), 14'268'123u);
    // After 1007 frames the count is a whole number of nanoseconds again: no drift.
    EXPECT_EQ(pc::vga_retrace_start_ns(1007) - pc::vga_retrace_start_ns(0), 14'368'000'000u);
}

TEST(VgaTimingTest, RetraceBitIsSetForTwoLinesFromTheRetraceStart) {
    testing_host::ScriptedPc machine;
    const uint64_t start = pc::vga_retrace_start_ns(3);
    const uint64_t two_lines_ns = 63'555;  // 1600 dots, rounded down
    EXPECT_FALSE(retrace_bit_at(start - 1));
    EXPECT_TRUE(retrace_bit_at(start));
    // Retrace 3 begins at 55896722.94 ns, rounded up to 55896723, and its two lines end at
    // 55960278.05 ns. The start plus 63555 is 55960278, just inside.
    EXPECT_TRUE(retrace_bit_at(start + two_lines_ns));
    EXPECT_FALSE(retrace_bit_at(start + two_lines_ns + 2));
}

TEST(VgaTimingTest, DisplayDisabledBitOutsideTheDisplayedDotsAndLines) {
    testing_host::ScriptedPc machine;
    // Going back from retrace 0 to the start of frame 0 and on by one frame length gives 14268123
    // ns, the start of frame 1.
    const uint64_t frame_start = pc::vga_retrace_start_ns(0) + 14'268'123 - 13'092'354;
    advance_to(frame_start + 1000);  // line 0, dot 25
    EXPECT_EQ(pc::inb(pc::INPUT_STATUS_1) & pc::INPUT_STATUS_DISPLAY_DISABLED, 0);
    advance_to(frame_start + 26'000);  // line 0, dot 654: horizontal blanking
    EXPECT_NE(pc::inb(pc::INPUT_STATUS_1) & pc::INPUT_STATUS_DISPLAY_DISABLED, 0);
    advance_to(pc::vga_retrace_start_ns(1) - 100'000);  // line 409
    EXPECT_NE(pc::inb(pc::INPUT_STATUS_1) & pc::INPUT_STATUS_DISPLAY_DISABLED, 0);
}

TEST(VgaTimingTest, CountsFramesAtEveryRetraceStart) {
    testing_host::ScriptedPc machine;
    EXPECT_EQ(pc::vga_frame_count(), 0u);
    advance_to(pc::vga_retrace_start_ns(4) - 1);
    // Retraces 0 to 3 have passed, and number 4 is one nanosecond away.
    EXPECT_EQ(pc::vga_frame_count(), 4u);
    advance_to(pc::vga_retrace_start_ns(4));
    EXPECT_EQ(pc::vga_frame_count(), 5u);
}

}  // namespace
