/*
 * Writes through the CPU's video window and looks at the four planes behind it, to check how
 * chain-4, planar and odd/even addressing choose plane and offset. The mode set or power-on state
 * decides the addressing, and the map mask and read map select then narrow it, so each test sets
 * these before its accesses. Wide and bulk accesses are also checked against the clock.
 */
#include <gtest/gtest.h>

#include <array>

#include "pc/bios_video.h"
#include "pc/ports.h"
#include "pc/vga.h"
#include "pc/video_memory.h"
#include "support/scripted_host.h"

namespace {

void set_register(uint16_t index_port, uint8_t index, uint8_t value) {
    pc::outb(index_port, index);
    pc::outb(static_cast<uint16_t>(index_port + 1), value);
}

struct VideoMemoryTest : ::testing::Test {
    testing_host::ScriptedPc machine;
};

TEST_F(VideoMemoryTest, ChainFourUsesTheLowBitsAsPlaneAndClearsThemFromTheAddress) {
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_CHAINED_320X200);
    // The low two bits of 1235h are 1, which selects plane 1, and the byte lands at 1234h.
    pc::write_video_8(0x1235, 0xAB);
    EXPECT_EQ(pc::vga_plane_byte(1, 0x1234), 0xAB);
    for (uint8_t plane : {0, 2, 3}) EXPECT_EQ(pc::vga_plane_byte(plane, 0x1234), 0);
    EXPECT_EQ(pc::vga_plane_byte(1, 0x1235), 0);
    EXPECT_EQ(pc::read_video_8(0x1235), 0xAB);

    // The map mask still gates the chained plane.
    set_register(pc::SEQ_INDEX, pc::SEQ_MAP_MASK, 0x0D);
    pc::write_video_8(0x1235, 0x11);
    EXPECT_EQ(pc::vga_plane_byte(1, 0x1234), 0xAB);
}

TEST_F(VideoMemoryTest, PlanarWritesFollowTheMapMaskAndReadsTheReadMapSelect) {
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_PLANAR_320X200);
    // 0Ah is binary 1010: planes 1 and 3 take the byte, and planes 0 and 2 keep the 0 from the
    // mode set.
    set_register(pc::SEQ_INDEX, pc::SEQ_MAP_MASK, 0x0A);
    pc::write_video_8(100, 0x5A);
    const std::array<uint8_t, 4> expected{0x00, 0x5A, 0x00, 0x5A};
    for (uint8_t plane = 0; plane < 4; ++plane) {
        EXPECT_EQ(pc::vga_plane_byte(plane, 100), expected[plane]) << int(plane);
        set_register(pc::GC_INDEX, pc::GC_READ_MAP_SELECT, plane);
        EXPECT_EQ(pc::read_video_8(100), expected[plane]) << int(plane);
    }
}

TEST_F(VideoMemoryTest, OddEvenSendsOddOffsetsToTheOddPlanes) {
    // Power-on leaves text mode 03h: odd/even writes, odd/even reads, chained.
    set_register(pc::SEQ_INDEX, pc::SEQ_MAP_MASK, 0x0F);
    // Bit 0 of the offset picks the even or odd pair of planes and is then cleared, so 10h and 11h
    // both land at plane offset 10h.
    pc::write_video_8(0x0010, 'A');
    pc::write_video_8(0x0011, 0x1E);
    EXPECT_EQ(pc::vga_plane_byte(0, 0x10), 'A');
    EXPECT_EQ(pc::vga_plane_byte(2, 0x10), 'A');
    EXPECT_EQ(pc::vga_plane_byte(1, 0x10), 0x1E);
    EXPECT_EQ(pc::vga_plane_byte(3, 0x10), 0x1E);
    // The low byte comes from the even offset: 'A' is 41h, and 1Eh follows as the high byte.
    EXPECT_EQ(pc::read_video_16(0x0010), 0x1E41);
}

TEST_F(VideoMemoryTest, WideAccessesAreLittleEndianWrapAtTheWindowAndCostOneBusCycle) {
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_PLANAR_320X200);
    const uint64_t before = pc::now_ns();
    // The offset wraps at 64 KB in the middle of the store: two bytes go to FFFEh and FFFFh, the
    // other two to 0 and 1.
    pc::write_video_32(0xFFFE, 0x44332211);
    EXPECT_EQ(pc::now_ns() - before, pc::profile::VIDEO_WRITE_32_NS);
    EXPECT_EQ(pc::vga_plane_byte(0, 0xFFFE), 0x11);
    EXPECT_EQ(pc::vga_plane_byte(0, 0xFFFF), 0x22);
    EXPECT_EQ(pc::vga_plane_byte(0, 0x0000), 0x33);
    EXPECT_EQ(pc::vga_plane_byte(0, 0x0001), 0x44);
    EXPECT_EQ(pc::read_video_32(0xFFFE), 0x44332211u);
    EXPECT_EQ(pc::read_video_16(0xFFFF), 0x3322);
}

TEST_F(VideoMemoryTest, BulkCopyAndFillChargeEveryStore) {
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_PLANAR_320X200);
    const std::array<uint8_t, 10> bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    uint64_t before = pc::now_ns();
    pc::copy_to_video_32(20, bytes);  // two 32-bit stores and two byte stores
    EXPECT_EQ(pc::now_ns() - before,
              2 * pc::profile::VIDEO_WRITE_32_NS + 2 * pc::profile::VIDEO_WRITE_8_NS);
    for (uint16_t i = 0; i < 10; ++i) EXPECT_EQ(pc::vga_plane_byte(3, 20 + i), i + 1);

    before = pc::now_ns();
    // The count is in words, and an odd offset is allowed: EFh and BEh alternate over offsets 21
    // to 26, and offset 27 keeps the 8 copied before.
    pc::fill_video_16(21, 0xBEEF, 3);
    EXPECT_EQ(pc::now_ns() - before, 3 * pc::profile::VIDEO_WRITE_16_NS);
    EXPECT_EQ(pc::vga_plane_byte(2, 21), 0xEF);
    EXPECT_EQ(pc::vga_plane_byte(2, 26), 0xBE);
    EXPECT_EQ(pc::vga_plane_byte(2, 27), 8);
}

}  // namespace
