/*
 * Runs each palette effect on a scripted machine and checks it from two sides. The parameterised
 * test counts the retraces an effect takes and then looks at the DAC, the planes and the interrupt
 * flag it leaves behind. The step test keeps the frames drawn during an effect and compares three
 * pixels with a formula for every frame, so a wrong step shows even when the end state is right.
 * Both set up the DAC and video memory first and run the effect last, as its result depends on the
 * colours and the map mask it finds.
 */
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

// The index goes out first, then red, green and blue in that order: the DAC takes three data
// writes for one colour. Components are 6-bit, 0 to 63.
void set_colour(uint8_t colour, DacColour value) {
    pc::outb(pc::DAC_WRITE_INDEX, colour);
    pc::outb(pc::DAC_DATA, value.red);
    pc::outb(pc::DAC_DATA, value.green);
    pc::outb(pc::DAC_DATA, value.blue);
}

// Reads the mask back through the sequencer's data port, which leaves the map mask as the selected
// register.
uint8_t map_mask() {
    pc::outb(pc::SEQ_INDEX, pc::SEQ_MAP_MASK);
    return pc::inb(pc::SEQ_DATA);
}

// Gives neighbouring components different values within 0 to 63, so a shifted or swapped component
// shows: colour 1 gets bytes 3 to 5, which are 21, 28 and 35.
shell::Palette ramp_palette() {
    shell::Palette palette{};
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>((i * 7) % 64);
    return palette;
}

// One effect with its expected results. `frames` is the number of retraces that pass during `run`;
// `colour_after` maps a colour number and its value before the run to its value afterwards; bit p
// of `cleared_planes` stands for plane p.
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
    // In the chained mode the low two bits of an offset choose the plane, so the four extra bytes
    // put one at address 64000 of each plane. The fill must come before the mask is narrowed, or
    // it would not reach all planes.
    pc::fill_video_8(0, 0x55, 64000 + 4);  // and the four bytes behind the screen
    pc::outb(pc::SEQ_INDEX, pc::SEQ_MAP_MASK);
    // Tells apart an effect that clears through the mask it finds (0x01 expected) from one that
    // enables all planes itself (0x0F expected).
    pc::outb(pc::SEQ_DATA, 0x01);  // only plane 0
    std::array<DacColour, 256> before;
    for (int i = 0; i < 256; ++i) before[i] = pc::vga_dac_colour(static_cast<uint8_t>(i));

    // The count starts just after a retrace, so every run begins at the same point of the frame.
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
    // Offset 63999 has low bits 3, hence plane 3 at address 63996. It keeps 0x55 when the clear
    // went to plane 0 alone.
    EXPECT_EQ(pc::vga_plane_byte(3, 63996), (c.cleared_planes & 8) ? 0 : 0x55);  // offset 63999
    // The clear ends with the 64000th byte.
    for (uint8_t plane = 0; plane < 4; ++plane) EXPECT_EQ(pc::vga_plane_byte(plane, 64000), 0x55);
    EXPECT_TRUE(pc::interrupts_enabled());
}

// The blues of colours 1 to 64, as listed.
constexpr std::array<uint8_t, 64> BLUE_RAMP = {
    2,  4,  6,  8,  10, 12, 14, 16, 18, 20, 20, 21, 21, 22, 22, 23,  //
    23, 24, 24, 25, 25, 26, 26, 27, 27, 28, 28, 29, 29, 30, 30, 31,  //
    31, 32, 32, 33, 33, 34, 34, 35, 35, 36, 36, 37, 37, 38, 38, 39,  //
    39, 40, 40, 41, 41, 42, 42, 43, 43, 44, 44, 45, 45, 37, 29, 21,
};

DacColour black(uint8_t, DacColour) { return {0, 0, 0}; }
// Fits the palette cycle: 32 steps of 2 add 64, which brings each 6-bit component back to where it
// began.
DacColour unchanged(uint8_t, DacColour before) { return before; }

INSTANTIATE_TEST_SUITE_P(
    Effects, PaletteEffectTest,
    ::testing::Values(
        EffectCase{"fade_to_black_and_clear", shell::fade_to_black_and_clear, 65, black, 0x01},
        EffectCase{"fade_down_to_palette",
                   [] {
                       // White is set inside the run, after the snapshot of the old colours, so
                       // this case's expectation ignores `before`. These port writes fall within
                       // the counted span and must not cost a retrace.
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
                       // Colour 0 and colours 65 to 255 must keep their values. Colour 1 takes the
                       // first entry of the ramp, 2, and colour 64 the last, 21.
                       if (colour == 0 || colour > 64) return before;
                       return DacColour{0, 0, BLUE_RAMP[colour - 1]};
                   },
                   0},
        EffectCase{"cycle_palette_up", shell::cycle_palette_up, 33, unchanged, 0}),
    [](const ::testing::TestParamInfo<EffectCase>& info) { return std::string(info.param.name); });

// Starts with plane 1 alone enabled, so the final 0x0F can only come from the effect.
TEST(PaletteEffectStepsTest, FlashAndFadeToBlackLeavesAllPlanesEnabled) {
    testing_host::ScriptedPc machine;
    pc::outb(pc::SEQ_INDEX, pc::SEQ_MAP_MASK);
    pc::outb(pc::SEQ_DATA, 0x02);
    shell::flash_and_fade_to_black();
    EXPECT_EQ(map_mask(), 0x0F);
}

// Covers targets met at once (63), passed by a step of 2 (62), met exactly (61) and reached last
// (0). From 63, 31 steps give 1, and the 32nd would give -1 and has to stop at 0.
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

// Each retrace shows what was written after the retrace before it: frame 0
// the colour as it was, frame f the colour after f steps (after the flash and
// f - 1 steps for the two flashes). The screen is colour 0 but for pixel 1 in
// colour 1 and pixel 2 in colour 255: with colour 0 they are the ends of every
// pass over the colours, upward or downward.
TEST(PaletteEffectStepsTest, EachStepShowsOnTheFrameAfterIt) {
    constexpr std::array<uint8_t, 3> WATCHED{0, 1, 255};  // the colours of pixels 0, 1, 2
    // `shown` gives the colour expected on frame `frame` for the entry `watched` of WATCHED, which
    // is an index from 0 to 2 and not a colour number.
    struct Case {
        const char* name;
        std::array<DacColour, 3> start;  // of the watched colours
        std::function<void()> run;
        size_t frames;
        std::function<DacColour(size_t watched, DacColour start, int frame)> shown;
    };
    // Subtracts in int and stops at 0, so 5 lowered by 10 steps gives 0 instead of wrapping round.
    const auto lower = [](int v, int steps) {
        return static_cast<uint8_t>(std::max(v - steps, 0));
    };
    // Moves by 1 a step from either side and stays on the target: from 63 to 10 takes 53 steps,
    // from 0 to 10 takes 10. A value already on its target stays there.
    const auto toward = [](int from, int target, int steps) {
        return static_cast<uint8_t>(from > target ? std::max(target, from - steps)
                                                  : std::min(target, from + steps));
    };
    const auto lowered = [&](DacColour c, int steps) {
        return DacColour{lower(c.red, steps), lower(c.green, steps), lower(c.blue, steps)};
    };
    // The flash turns {63, 32, 1} into {0, 31, 62}.
    const auto inverted = [](DacColour c) {
        return DacColour{static_cast<uint8_t>(63 - c.red), static_cast<uint8_t>(63 - c.green),
                         static_cast<uint8_t>(63 - c.blue)};
    };
    // The targets of the fade down, for the watched colours.
    constexpr std::array<DacColour, 3> DOWN_TARGET{{{0, 62, 61}, {1, 2, 63}, {63, 30, 0}}};
    const Case cases[] = {
        {"fade_to_black_and_clear",
         {{{63, 32, 1}, {5, 0, 63}, {40, 62, 9}}},
         shell::fade_to_black_and_clear,
         65,
         [&](size_t, DacColour start, int f) { return lowered(start, f); }},
        {"fade_down_to_palette",
         {{{63, 63, 63}, {63, 63, 63}, {63, 63, 63}}},
         [&] {
             // Colours that are not watched have black as their target.
             shell::Palette target{};
             for (size_t w = 0; w < WATCHED.size(); ++w) {
                 target[3 * WATCHED[w]] = DOWN_TARGET[w].red;
                 target[3 * WATCHED[w] + 1] = DOWN_TARGET[w].green;
                 target[3 * WATCHED[w] + 2] = DOWN_TARGET[w].blue;
             }
             shell::fade_down_to_palette(target);
         },
         32,
         [&](size_t w, DacColour, int f) {
             // The larger of target and ramp holds a component once it arrives: with target 62,
             // frame 1 gives max(62, 61) = 62.
             const auto down = [f](int target) {  // by 2 a step from 63
                 return static_cast<uint8_t>(std::max(target, 63 - 2 * f));
             };
             const DacColour t = DOWN_TARGET[w];
             return DacColour{down(t.red), down(t.green), down(t.blue)};
         }},
        {"flash_and_fade_to_black",
         {{{63, 32, 1}, {5, 0, 63}, {40, 62, 9}}},
         shell::flash_and_fade_to_black,
         66,
         [&](size_t, DacColour start, int f) {
             // Frame 0 was drawn before the flash was written. Frame 1 then shows the inverted
             // colour with no step taken, which is why the steps count f - 1.
             if (f == 0) return start;
             return lowered(inverted(start), f - 1);
         }},
        // Red and blue come to 10 and 40 from above and from below.
        {"flash_and_fade_to_blue",
         {{{0, 0, 0}, {63, 63, 63}, {50, 20, 30}}},
         shell::flash_and_fade_to_blue,
         65,
         [&](size_t, DacColour start, int f) {
             if (f == 0) return start;
             const DacColour flashed = inverted(start);
             return DacColour{toward(flashed.red, 10, f - 1), lower(flashed.green, f - 1),
                              toward(flashed.blue, 40, f - 1)};
         }},
        {"cycle_palette_up",
         {{{0, 33, 63}, {62, 1, 31}, {63, 62, 0}}},
         shell::cycle_palette_up,
         33,
         [](size_t, DacColour start, int f) {
             // Wraps within 6 bits: 63 becomes 1 on frame 1 and is 63 again on frame 32, the last.
             return DacColour{static_cast<uint8_t>((start.red + 2 * f) % 64),
                              static_cast<uint8_t>((start.green + 2 * f) % 64),
                              static_cast<uint8_t>((start.blue + 2 * f) % 64)};
         }},
    };
    // Scales a 6-bit component to the 8 bits of a frame, rounded to nearest: 63 gives 255, and 32
    // gives 8191 / 63 = 130.
    const auto eight = [](int c) { return static_cast<uint8_t>((c * 255 + 31) / 63); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine for each case, so no colours, mask or kept frames carry over from the case
        // before.
        testing_host::ScriptedPc machine;
        pc::bios::set_video_mode(pc::bios::VIDEO_MODE_CHAINED_320X200);
        for (int i = 0; i < 256; ++i) set_colour(static_cast<uint8_t>(i), {63, 63, 63});
        for (size_t w = 0; w < WATCHED.size(); ++w) {
            set_colour(WATCHED[w], c.start[w]);
            // Pixel w gets the colour number WATCHED[w], so its shown colour follows that DAC
            // entry through the whole effect.
            pc::write_video_8(static_cast<uint16_t>(w), WATCHED[w]);
        }
        // Switched on after the setup, so that the first kept frame is the effect's own frame 0.
        machine.display.keep_frames = true;
        c.run();
        const auto& frames = machine.display.frames;
        // A wrong count ends the whole test, later cases included.
        ASSERT_EQ(frames.size(), c.frames);
        for (size_t f = 0; f < frames.size(); ++f) {
            for (size_t w = 0; w < WATCHED.size(); ++w) {
                const DacColour expected = c.shown(w, c.start[w], static_cast<int>(f));
                // Three bytes a pixel, so this is pixel w of the top row.
                const uint8_t* rgb = &frames[f].rgb[3 * w];
                EXPECT_EQ((std::array<uint8_t, 3>{rgb[0], rgb[1], rgb[2]}),
                          (std::array<uint8_t, 3>{eight(expected.red), eight(expected.green),
                                                  eight(expected.blue)}))
                    << "frame " << f << " colour " << int{WATCHED[w]};
            }
        }
    }
}

}  // namespace
