/*
 * Animates the VGA palette by reading colours back from the DAC, changing them and writing them
 * out again, paced by vertical retraces. No copy is kept in memory, so each of these effects
 * starts from whatever colours are loaded, and a fade's result depends on what ran before it. The
 * flashes invert the palette first and then fade from there. The blue ramp is the exception: it
 * writes fixed values without reading any back.
 */
#include "shell/palette_effects.h"

#include "pc/cpu.h"
#include "pc/ports.h"
#include "pc/vga.h"
#include "pc/video_memory.h"

namespace shell {
namespace {

constexpr uint16_t CLEAR_STORES = MODE_13H_SCREEN_BYTES / 4;
constexpr uint8_t COMPONENT_MAX = 63;
constexpr uint8_t BLUE_RAMP_FIRST = 1;
constexpr uint8_t BLUE_RAMP_COLOURS = 64;

// The same data port yields red, green and blue in turn, so the three reads must keep this order.
Colour read_colour(uint8_t colour) {
    pc::outb(pc::DAC_READ_INDEX, colour);
    const uint8_t red = pc::inb(pc::DAC_DATA);
    const uint8_t green = pc::inb(pc::DAC_DATA);
    const uint8_t blue = pc::inb(pc::DAC_DATA);
    return Colour{red, green, blue};
}

void write_colour(uint8_t colour, Colour value) {
    pc::outb(pc::DAC_WRITE_INDEX, colour);
    pc::outb(pc::DAC_DATA, value.red);
    pc::outb(pc::DAC_DATA, value.green);
    pc::outb(pc::DAC_DATA, value.blue);
}

// Stops at 0; a wrap to 255 would show as full brightness, since the DAC keeps six bits.
uint8_t lower(uint8_t v) { return v >= 1 ? static_cast<uint8_t>(v - 1) : 0; }

uint8_t step_toward(uint8_t v, uint8_t target) {
    if (v > target) return static_cast<uint8_t>(v - 1);
    if (v < target) return static_cast<uint8_t>(v + 1);
    return v;
}

// Moves by 2 but never passes the target: from 63 to 10 it goes down to 11 in 26 steps, then takes
// a last step of 1. A component already below its target stays there, so the fade must start from
// colours at least as bright, such as all white.
uint8_t step_down_to(uint8_t v, uint8_t target) {
    if (v >= target + 2) return static_cast<uint8_t>(v - 2);
    if (v == target + 1) return target;
    return v;
}

// Every colour read back and written with each component changed by change.
template <typename Change>
void each_colour_upward(Change change) {
    for (uint32_t c = 0; c < pc::DAC_COLOURS; ++c) {
        const uint8_t colour = static_cast<uint8_t>(c);
        write_colour(colour, change(colour, read_colour(colour)));
    }
}

template <typename Change>
void each_colour_downward(Change change) {
    for (int c = pc::DAC_COLOURS - 1; c >= 0; --c) {
        const uint8_t colour = static_cast<uint8_t>(c);
        write_colour(colour, change(colour, read_colour(colour)));
    }
}

void flash() {
    wait_vertical_retrace();
    // For six-bit values the exclusive or gives 63 - v: black becomes white, and 10 becomes 53.
    each_colour_upward([](uint8_t, Colour v) {
        return Colour{static_cast<uint8_t>(v.red ^ COMPONENT_MAX),
                      static_cast<uint8_t>(v.green ^ COMPONENT_MAX),
                      static_cast<uint8_t>(v.blue ^ COMPONENT_MAX)};
    });
}

// A component at 63 needs 63 steps to reach 0; darker ones get there sooner and stay.
void fade_to_black() {
    for (uint16_t step = 0; step < FADE_STEPS; ++step) {
        wait_vertical_retrace();
        each_colour_upward([](uint8_t, Colour v) {
            return Colour{lower(v.red), lower(v.green), lower(v.blue)};
        });
    }
}

// Blue of ramp colour c (1..64).
uint8_t blue_ramp(uint8_t c) {
    // Blue climbs by 2 a colour to 20 at colour 10, then by 1 every second colour to 45 at colour
    // 60. The table covers only 61 to 64, falling from 45 to 21, so a larger c would index past
    // its end.
    constexpr uint8_t TAIL[4] = {45, 37, 29, 21};
    if (c <= 10) return static_cast<uint8_t>(2 * c);
    if (c <= 60) return static_cast<uint8_t>(20 + (c - 10) / 2);
    return TAIL[c - 61];
}

}  // namespace

void fade_to_black_and_clear() {
    fade_to_black();
    wait_vertical_retrace();
    pc::fill_video_32(0, 0, CLEAR_STORES);
}

void fade_down_to_palette(const Palette& target) {
    for (uint16_t step = 0; step < FADE_DOWN_STEPS; ++step) {
        wait_vertical_retrace();
        each_colour_downward([&target](uint8_t c, Colour v) {
            // The palette holds three bytes a colour: colour 255 uses entries 765 to 767, the last
            // three.
            const size_t entry = 3u * c;
            return Colour{step_down_to(v.red, target[entry]),
                          step_down_to(v.green, target[entry + 1]),
                          step_down_to(v.blue, target[entry + 2])};
        });
    }
}

void flash_and_fade_to_black() {
    flash();
    fade_to_black();
    wait_vertical_retrace();
    // Enables all four planes, so that in an unchained mode each byte stored clears its address in
    // every plane. Without this, planes masked off by earlier drawing would keep their pixels.
    pc::outb(pc::SEQ_INDEX, pc::SEQ_MAP_MASK);
    pc::outb(pc::SEQ_DATA, 0x0F);
    pc::fill_video_32(0, 0, CLEAR_STORES);
}

void flash_and_fade_to_blue() {
    flash();
    for (uint16_t step = 0; step < FADE_STEPS; ++step) {
        wait_vertical_retrace();
        // Red and blue may move either way toward the target, but green only falls to 0; the
        // target's green is not read.
        each_colour_downward([](uint8_t, Colour v) {
            return Colour{step_toward(v.red, FLASH_BLUE_TARGET.red), lower(v.green),
                          step_toward(v.blue, FLASH_BLUE_TARGET.blue)};
        });
    }
}

void set_blue_ramp_palette() {
    wait_vertical_retrace();
    pc::cli();
    // The index is set once, as the DAC moves to the next colour after every third data byte. With
    // interrupts off, no handler can break into the 192 writes. Colour 0 and those above 64 keep
    // their values.
    pc::outb(pc::DAC_WRITE_INDEX, BLUE_RAMP_FIRST);
    for (uint8_t c = BLUE_RAMP_FIRST; c < BLUE_RAMP_FIRST + BLUE_RAMP_COLOURS; ++c) {
        pc::outb(pc::DAC_DATA, 0);
        pc::outb(pc::DAC_DATA, 0);
        pc::outb(pc::DAC_DATA, blue_ramp(c));
    }
    pc::sti();
}

// Each component wraps within six bits, so 32 steps of 2 bring it back to its starting value.
void cycle_palette_up() {
    wait_vertical_retrace();
    for (uint16_t step = 0; step < CYCLE_STEPS; ++step) {
        // Colour 0 first, then 255 down to 1. The sums are written as bytes;
        // the DAC keeps their low six bits, so 62 + 2 shows as 0.
        auto brighten = [](uint8_t, Colour v) {
            return Colour{static_cast<uint8_t>(v.red + 2), static_cast<uint8_t>(v.green + 2),
                          static_cast<uint8_t>(v.blue + 2)};
        };
        write_colour(0, brighten(0, read_colour(0)));
        for (int c = pc::DAC_COLOURS - 1; c >= 1; --c) {
            const uint8_t colour = static_cast<uint8_t>(c);
            write_colour(colour, brighten(colour, read_colour(colour)));
        }
        wait_vertical_retrace();
    }
}

}  // namespace shell
