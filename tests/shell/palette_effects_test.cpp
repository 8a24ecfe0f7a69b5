#include "shell/palette_effects.h"

#include <gtest/gtest.h>

#include <functional>

#include "pc/bios_video.h"
#include "pc/cpu.h"
#include "pc/ports.h"
#include "pc/vga.h"
#include "pc/video_memory.h"
#include "support/scripted_host.h"

namespace {

using pc::DacColour;

void set_colour(uint8_t colour, DacColour value) {
    pc::outb(pc::DAC_WRITE_INDEX, colour);
    pc::outb(pc::DAC_DATA, value.red);
    pc::outb(pc::DAC_DATA, value.green);
    pc::outb(pc::DAC_DATA, value.blue);
}

uint8_t map_mask() {
    pc::outb(pc::SEQ_INDEX, pc::SEQ_MAP_MASK);
    return pc::inb(pc::SEQ_DATA);
}

shell::Palette ramp_palette() {
    shell::Palette palette{};
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>((i * 7) % 64);
    return palette;
}

struct EffectCase {
    const char* name;
    std::function<void()> run;
    uint64_t frames;
    std::function<DacColour(uint8_t colour, DacColour before)> colour_after;
    uint8_t cleared_planes;  // planes whose first 64000 bytes end zero
};

class PaletteEffectTest : public ::testing::TestWithParam<EffectCase> {
  protected:
    testing_host::ScriptedPc machine;
};

TEST_P(PaletteEffectTest, TakesItsFramesAndLeavesItsEndState) {
    const EffectCase& c = GetParam();
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_CHAINED_320X200);
    set_colour(3, {63, 0, 32});
    set_colour(77, {0, 0, 0});
    set_colour(200, {63, 63, 63});
    pc::fill_video_8(0, 0x55, 64000);
    pc::outb(pc::SEQ_INDEX, pc::SEQ_MAP_MASK);
    pc::outb(pc::SEQ_DATA, 0x01);  // only plane 0
    std::array<DacColour, 256> before;
    for (int i = 0; i < 256; ++i) before[i] = pc::vga_dac_colour(static_cast<uint8_t>(i));

    shell::wait_vertical_retrace();
    const uint64_t frames_before = pc::vga_frame_count();
    c.run();
    EXPECT_EQ(pc::vga_frame_count() - frames_before, c.frames);

    for (int i = 0; i < 256; ++i) {
        const uint8_t colour = static_cast<uint8_t>(i);
        ASSERT_EQ(pc::vga_dac_colour(colour), c.colour_after(colour, before[i])) << i;
    }
    // The map mask enabled plane 0 alone when the effect began.
    EXPECT_EQ(pc::vga_plane_byte(0, 0), (c.cleared_planes & 1) ? 0 : 0x55);
    EXPECT_EQ(pc::vga_plane_byte(3, 63996), (c.cleared_planes & 8) ? 0 : 0x55);  // offset 63999
    EXPECT_TRUE(pc::interrupts_enabled());
}

DacColour black(uint8_t, DacColour) { return {0, 0, 0}; }
DacColour unchanged(uint8_t, DacColour before) { return before; }

INSTANTIATE_TEST_SUITE_P(
    Effects, PaletteEffectTest,
    ::testing::Values(
        EffectCase{"fade_to_black_and_clear", shell::fade_to_black_and_clear, 65, black, 0x01},
        EffectCase{"fade_down_to_palette",
                   [] {
                       for (int i = 0; i < 256; ++i)
                           set_colour(static_cast<uint8_t>(i), {63, 63, 63});
                       shell::fade_down_to_palette(ramp_palette());
                   },
                   32,
                   [](uint8_t colour, DacColour) {
                       const shell::Palette target = ramp_palette();
                       return DacColour{target[3 * colour], target[3 * colour + 1],
                                        target[3 * colour + 2]};
                   },
                   0},
        EffectCase{"flash_and_fade_to_black", shell::flash_and_fade_to_black, 66, black, 0x0F},
        EffectCase{"flash_and_fade_to_blue", shell::flash_and_fade_to_blue, 65,
                   [](uint8_t, DacColour) {
                       return DacColour{10, 0, 40};
                   },
                   0},
        EffectCase{"set_blue_ramp_palette", shell::set_blue_ramp_palette, 1,
                   [](uint8_t colour, DacColour before) {
                       if (colour == 0 || colour > 64) return before;
                       const uint8_t blue =
                           colour <= 10   ? 2 * colour
                           : colour <= 60 ? 20 + (colour - 10) / 2
                                          : std::array<uint8_t, 4>{45, 37, 29, 21}[colour - 61];
                       return DacColour{0, 0, blue};
                   },
                   0},
        EffectCase{"cycle_palette_up", shell::cycle_palette_up, 33, unchanged, 0}),
    [](const ::testing::TestParamInfo<EffectCase>& info) { return std::string(info.param.name); });

TEST(PaletteEffectStepsTest, FlashAndFadeToBlackLeavesAllPlanesEnabled) {
    testing_host::ScriptedPc machine;
    pc::outb(pc::SEQ_INDEX, pc::SEQ_MAP_MASK);
    pc::outb(pc::SEQ_DATA, 0x02);
    shell::flash_and_fade_to_black();
    EXPECT_EQ(map_mask(), 0x0F);
}

TEST(PaletteEffectStepsTest, FadeDownLandsOnEveryTarget) {
    testing_host::ScriptedPc machine;
    shell::Palette target{};
    target[0] = 63;
    target[1] = 62;
    target[2] = 61;
    for (int i = 0; i < 256; ++i) set_colour(static_cast<uint8_t>(i), {63, 63, 63});
    shell::fade_down_to_palette(target);
    EXPECT_EQ(pc::vga_dac_colour(0), (DacColour{63, 62, 61}));
    EXPECT_EQ(pc::vga_dac_colour(1), (DacColour{0, 0, 0}));
}

// Each retrace shows the step written after the retrace before it.
TEST(PaletteEffectStepsTest, CycleBrightensTheBlackScreenThroughGreysAndBack) {
    testing_host::ScriptedPc machine;
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_CHAINED_320X200);
    machine.display.keep_frames = true;
    shell::cycle_palette_up();
    const auto& frames = machine.display.frames;
    ASSERT_EQ(frames.size(), 33u);  // the first shows the screen before step 1
    for (size_t step = 0; step <= 32; ++step) {
        const uint8_t grey = static_cast<uint8_t>((2 * step) % 64);
        EXPECT_EQ(frames[step].rgb[0], (grey * 255 + 31) / 63) << step;
    }
}

TEST(PaletteEffectStepsTest, FlashAndFadeToBlueReachesEachTargetAndStays) {
    testing_host::ScriptedPc machine;
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_CHAINED_320X200);
    machine.display.keep_frames = true;
    shell::flash_and_fade_to_blue();
    const auto& frames = machine.display.frames;
    ASSERT_EQ(frames.size(), 65u);
    auto shown = [&](size_t frame) {
        return std::array<uint8_t, 3>{frames[frame].rgb[0], frames[frame].rgb[1],
                                      frames[frame].rgb[2]};
    };
    auto eight = [](int c) { return static_cast<uint8_t>((c * 255 + 31) / 63); };
    // Frame 1 shows the flash of colour 0: white; frame 1 + s the fade step s.
    EXPECT_EQ(shown(1), (std::array<uint8_t, 3>{255, 255, 255}));
    EXPECT_EQ(shown(1 + 23)[2], eight(40));
    EXPECT_EQ(shown(1 + 22)[2], eight(41));
    EXPECT_EQ(shown(1 + 53)[0], eight(10));
    EXPECT_EQ(shown(1 + 52)[0], eight(11));
    EXPECT_EQ(shown(1 + 62)[1], eight(1));
    EXPECT_EQ(pc::vga_dac_colour(0), (DacColour{10, 0, 40}));
}

}  // namespace
