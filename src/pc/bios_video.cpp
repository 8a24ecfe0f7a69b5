// Interrupt 10h function 00h: the register values a VGA BIOS programs for
// modes 03h, 0Dh and 13h, their default palettes and the clearing of video
// memory.
#include <algorithm>
#include <array>

#include "pc/bios_video_modes.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/profile.h"
#include "pc/vga_units.h"
#include "pc/video_memory.h"

namespace pc::bios {
namespace {

struct ModeRegisters {
    uint8_t mode;
    std::array<uint8_t, SEQ_REGISTER_COUNT> sequencer;
    std::array<uint8_t, GC_REGISTER_COUNT> graphics;
    std::array<uint8_t, CRTC_REGISTER_COUNT> crtc;
    std::array<uint8_t, AC_REGISTER_COUNT> attribute;
};

constexpr std::array<ModeRegisters, 3> MODE_REGISTERS{{
    {VIDEO_MODE_TEXT_80X25,
     {0x03, 0x00, 0x03, 0x00, 0x02},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x0F, 0xFF},
     {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
      0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00}},
    {VIDEO_MODE_PLANAR_320X200,
     {0x03, 0x09, 0x0F, 0x00, 0x06},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF},
     {0x2D, 0x27, 0x28, 0x90, 0x2B, 0x80, 0xBF, 0x1F, 0x00, 0xC0, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x14, 0x00, 0x96, 0xB9, 0xE3, 0xFF},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10, 0x11, 0x12,
      0x13, 0x14, 0x15, 0x16, 0x17, 0x01, 0x00, 0x0F, 0x00, 0x00}},
    {VIDEO_MODE_CHAINED_320X200,
     {0x03, 0x01, 0x0F, 0x00, 0x0E},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
     {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
      0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00}},
}};

using DacTable = std::array<DacColour, DAC_COLOURS>;

constexpr uint8_t LEVEL_FULL = 0x2A;  // a colour bit's share of a component
constexpr uint8_t LEVEL_HALF = 0x15;  // an intensity bit's share

// Mode 03h: all 64 rgbRGB colours in 0..63; the attribute palette picks the 16.
constexpr DacTable text_palette() {
    DacTable table{};
    for (uint8_t i = 0; i < 64; ++i) {
        auto level = [i](int full_bit, int half_bit) {
            return static_cast<uint8_t>(((i >> full_bit) & 1) * LEVEL_FULL +
                                        ((i >> half_bit) & 1) * LEVEL_HALF);
        };
        table[i] = DacColour{level(2, 5), level(1, 4), level(0, 3)};
    }
    return table;
}

// Mode 0Dh: 64 colours from bits 2-0 (red, green, blue) and bit 4 (intensity),
// brown in place of dark yellow; 0-7 and 16-23 are the 16 colours shown.
constexpr DacTable planar_palette() {
    DacTable table{};
    for (uint8_t i = 0; i < 64; ++i) {
        const uint8_t intensity = ((i >> 4) & 1) * LEVEL_HALF;
        auto level = [&](int bit) {
            return static_cast<uint8_t>(((i >> bit) & 1) * LEVEL_FULL + intensity);
        };
        DacColour colour{level(2), level(1), level(0)};
        if ((i & 0x17) == 0x06) colour.green = LEVEL_HALF;
        table[i] = colour;
    }
    return table;
}

// Mode 13h: the 16 colours, a grey ramp, nine hue wheels of 24 at three
// intensities and three saturations, and eight blacks.
constexpr DacTable chained_palette() {
    DacTable table = planar_palette();
    constexpr std::array<uint8_t, 16> EGA_INDEX{0,  1,  2,  3,  4,  5,  6,  7,
                                                16, 17, 18, 19, 20, 21, 22, 23};
    DacTable first{};
    for (int i = 0; i < 16; ++i) first[i] = table[EGA_INDEX[i]];
    table = DacTable{};
    for (int i = 0; i < 16; ++i) table[i] = first[i];
    constexpr std::array<uint8_t, 16> GREYS{0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                            0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
    for (int i = 0; i < 16; ++i) table[16 + i] = DacColour{GREYS[i], GREYS[i], GREYS[i]};
    // Per block: lo, the three steps between, hi.
    constexpr std::array<std::array<uint8_t, 5>, 9> LEVELS{{
        {0x00, 0x10, 0x1F, 0x2F, 0x3F},
        {0x1F, 0x27, 0x2F, 0x37, 0x3F},
        {0x2D, 0x31, 0x36, 0x3A, 0x3F},
        {0x00, 0x07, 0x0E, 0x15, 0x1C},
        {0x0E, 0x11, 0x15, 0x18, 0x1C},
        {0x14, 0x16, 0x18, 0x1A, 0x1C},
        {0x00, 0x04, 0x08, 0x0C, 0x10},
        {0x08, 0x0A, 0x0C, 0x0E, 0x10},
        {0x0B, 0x0C, 0x0D, 0x0F, 0x10},
    }};
    for (int block = 0; block < 9; ++block) {
        const auto& l = LEVELS[block];
        const uint8_t lo = l[0], hi = l[4];
        for (int k = 0; k < 24; ++k) {
            // The wheel: blue, red rises, blue falls, red, green rises, red
            // falls, green, blue rises, green falls.
            const int phase = k / 8, step = k % 8;
            const uint8_t rising = step == 0 ? lo : l[std::min(step, 4)];
            const uint8_t falling = step <= 4 ? hi : l[8 - step];
            DacColour colour{};
            if (step == 0) {
                colour = phase == 0   ? DacColour{lo, lo, hi}
                         : phase == 1 ? DacColour{hi, lo, lo}
                                      : DacColour{lo, hi, lo};
            } else if (phase == 0) {
                colour = DacColour{rising, lo, falling};
            } else if (phase == 1) {
                colour = DacColour{falling, rising, lo};
            } else {
                colour = DacColour{lo, falling, rising};
            }
            table[32 + block * 24 + k] = colour;
        }
    }
    return table;
}

constexpr DacTable TEXT_PALETTE = text_palette();
constexpr DacTable PLANAR_PALETTE = planar_palette();
constexpr DacTable CHAINED_PALETTE = chained_palette();

constexpr uint16_t TEXT_BLANK_CELL = 0x0720;  // a space, light grey on black
constexpr uint32_t TEXT_BUFFER_BYTES = 0x8000;

}  // namespace

bool load_video_mode(uint8_t mode) {
    const ModeRegisters* registers = nullptr;
    for (const ModeRegisters& candidate : MODE_REGISTERS) {
        if (candidate.mode == mode) registers = &candidate;
    }
    if (registers == nullptr) return false;

    for (uint8_t i = 0; i < SEQ_REGISTER_COUNT; ++i)
        vga::set_sequencer_register(i, registers->sequencer[i]);
    for (uint8_t i = 0; i < GC_REGISTER_COUNT; ++i)
        vga::set_graphics_register(i, registers->graphics[i]);
    for (uint8_t i = 0; i < CRTC_REGISTER_COUNT; ++i) vga::set_crtc_register(i, registers->crtc[i]);
    for (uint8_t i = 0; i < AC_REGISTER_COUNT; ++i)
        vga::set_attribute_register(i, registers->attribute[i]);
    vga::reset_attribute_flip_flop();

    const DacTable& palette = mode == VIDEO_MODE_TEXT_80X25       ? TEXT_PALETTE
                              : mode == VIDEO_MODE_PLANAR_320X200 ? PLANAR_PALETTE
                                                                  : CHAINED_PALETTE;
    for (uint32_t i = 0; i < DAC_COLOURS; ++i)
        vga::set_dac_colour(static_cast<uint8_t>(i), palette[i]);
    vga::set_dac_pel_mask(0xFF);

    // Clear what the mode's window reaches: in mode 13h the chained 64 KB, in
    // mode 0Dh all four planes, in text mode the character and attribute
    // buffer.
    if (mode == VIDEO_MODE_TEXT_80X25) {
        for (uint32_t offset = 0; offset < TEXT_BUFFER_BYTES; ++offset) {
            detail::store_video_byte(static_cast<uint16_t>(offset),
                                     static_cast<uint8_t>(TEXT_BLANK_CELL >> (8 * (offset & 1))));
        }
    } else {
        for (uint32_t offset = 0; offset < VGA_PLANE_BYTES; ++offset) {
            detail::store_video_byte(static_cast<uint16_t>(offset), 0);
        }
    }
    return true;
}

void set_video_mode(uint8_t mode) {
    const bool known = load_video_mode(mode);
    if (known) {
        if (mode == VIDEO_MODE_TEXT_80X25) {
            console().clear_text_screen();
            display().text_mode_set();
        } else {
            display().graphics_mode_set();
        }
    }
    spend(known ? profile::BIOS_MODE_SET_NS : profile::SERVICE_CALL_NS);
}

}  // namespace pc::bios
