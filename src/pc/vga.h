// The VGA: 256 KB of video memory in four 64 KB planes behind the A000h
// window, the sequencer, graphics controller, CRT controller, attribute
// controller and DAC, and the 70.086 Hz frame that composes the visible
// picture at the start of every vertical retrace.
#pragma once

#include <cstdint>

#include "pc/host_interfaces.h"

namespace pc {

// Ports.
constexpr uint16_t ATTRIBUTE_INDEX_DATA = 0x3C0;  // attribute controller: index, then data
constexpr uint16_t ATTRIBUTE_DATA_READ = 0x3C1;  // attribute controller: reads the indexed register
constexpr uint16_t SEQ_INDEX = 0x3C4;            // sequencer: selects the register 3C5h reaches
constexpr uint16_t SEQ_DATA = 0x3C5;             // sequencer: the selected register
constexpr uint16_t DAC_PEL_MASK = 0x3C6;         // DAC: ANDed with every pixel's colour number
constexpr uint16_t DAC_READ_INDEX = 0x3C7;       // DAC: first colour of a read (reads: DAC state)
constexpr uint16_t DAC_WRITE_INDEX = 0x3C8;      // DAC: first colour of a write
constexpr uint16_t DAC_DATA = 0x3C9;    // DAC: red, green, blue of one colour after another
constexpr uint16_t GC_INDEX = 0x3CE;    // graphics controller: selects the register 3CFh reaches
constexpr uint16_t GC_DATA = 0x3CF;     // graphics controller: the selected register
constexpr uint16_t CRTC_INDEX = 0x3D4;  // CRT controller: selects the register 3D5h reaches
constexpr uint16_t CRTC_DATA = 0x3D5;   // CRT controller: the selected register
constexpr uint16_t INPUT_STATUS_1 = 0x3DA;  // read: retrace status; resets the attribute flip-flop

// Sequencer registers (index at 3C4h).
constexpr uint8_t SEQ_RESET = 0x00;          // synchronous and asynchronous reset
constexpr uint8_t SEQ_CLOCKING_MODE = 0x01;  // dot clock, character width, screen off
constexpr uint8_t SEQ_MAP_MASK = 0x02;       // bit k enables CPU writes to plane k
constexpr uint8_t SEQ_CHARACTER_MAP = 0x03;  // text fonts in plane 2
constexpr uint8_t SEQ_MEMORY_MODE = 0x04;    // odd/even disable, chain-4
constexpr uint8_t SEQ_REGISTER_COUNT = 5;
constexpr uint8_t MEMORY_MODE_EXTENDED = 0x02;          // more than 64 KB present
constexpr uint8_t MEMORY_MODE_ODD_EVEN_DISABLE = 0x04;  // 1: writes reach planes sequentially
constexpr uint8_t MEMORY_MODE_CHAIN_4 = 0x08;           // offset bits 1-0 choose the plane

// Graphics controller registers (index at 3CEh).
constexpr uint8_t GC_SET_RESET = 0x00;         // per-plane fill value of write modes 0 and 3
constexpr uint8_t GC_ENABLE_SET_RESET = 0x01;  // planes that take set/reset in write mode 0
constexpr uint8_t GC_COLOR_COMPARE = 0x02;     // colour of read mode 1
constexpr uint8_t GC_DATA_ROTATE = 0x03;       // rotate count and logical operation
constexpr uint8_t GC_READ_MAP_SELECT = 0x04;   // bits 1-0: the plane that reads come from
constexpr uint8_t GC_GRAPHICS_MODE = 0x05;     // write mode, read mode, odd/even reads, 256 colours
constexpr uint8_t GC_MISCELLANEOUS = 0x06;     // graphics/text, chain odd/even, memory map
constexpr uint8_t GC_COLOR_DONT_CARE = 0x07;   // planes that read mode 1 compares
constexpr uint8_t GC_BIT_MASK = 0x08;          // bits that writes may change
constexpr uint8_t GC_REGISTER_COUNT = 9;
constexpr uint8_t READ_MAP_SELECT_MASK = 0x03;
constexpr uint8_t GRAPHICS_MODE_ODD_EVEN = 0x10;  // reads: offset bit 0 picks the even or odd plane
constexpr uint8_t GRAPHICS_MODE_SHIFT_256 = 0x40;  // the display takes 8-bit pixels
constexpr uint8_t MISC_GRAPHICS = 0x01;            // graphics (1) or text (0)
constexpr uint8_t MISC_CHAIN_ODD_EVEN = 0x02;      // offset bit 0 is dropped from the plane address

// CRT controller registers (index at 3D4h).
constexpr uint8_t CRTC_HORIZONTAL_DISPLAY_END = 0x01;  // character clocks displayed per line - 1
constexpr uint8_t CRTC_MAX_SCAN_LINE = 0x09;  // bits 4-0 scan lines per row - 1, bit 7 double scan
constexpr uint8_t CRTC_START_ADDRESS_HIGH = 0x0C;  // display start, high byte
constexpr uint8_t CRTC_START_ADDRESS_LOW = 0x0D;   // display start, low byte
constexpr uint8_t CRTC_OFFSET = 0x13;              // row length in units of 2 addresses
constexpr uint8_t CRTC_UNDERLINE_LOCATION = 0x14;  // bit 6 double-word addressing
constexpr uint8_t CRTC_MODE_CONTROL = 0x17;        // bit 6 byte addressing, bit 5 address wrap
constexpr uint8_t CRTC_REGISTER_COUNT = 0x19;
constexpr uint8_t MAX_SCAN_LINE_COUNT_MASK = 0x1F;
constexpr uint8_t MAX_SCAN_LINE_DOUBLE_SCAN = 0x80;
constexpr uint8_t UNDERLINE_DOUBLE_WORD = 0x40;
constexpr uint8_t MODE_CONTROL_BYTE_MODE = 0x40;
constexpr uint8_t MODE_CONTROL_ADDRESS_WRAP = 0x20;  // word mode: MA15 (1) or MA13 (0) into bit 0

// Attribute controller registers (index at 3C0h).
constexpr uint8_t AC_PALETTE_0 = 0x00;  // 00h-0Fh: 16-colour value to 6-bit colour
constexpr uint8_t AC_PALETTE_COUNT = 16;
constexpr uint8_t AC_MODE_CONTROL = 0x10;        // graphics, 8-bit colour, palette bits 5-4 source
constexpr uint8_t AC_OVERSCAN = 0x11;            // border colour
constexpr uint8_t AC_COLOR_PLANE_ENABLE = 0x12;  // planes that take part in a 16-colour pixel
constexpr uint8_t AC_PEL_PANNING = 0x13;         // horizontal pixel shift
constexpr uint8_t AC_COLOR_SELECT = 0x14;        // colour bits 7-6 (and 5-4)
constexpr uint8_t AC_REGISTER_COUNT = 0x15;
constexpr uint8_t AC_INDEX_MASK = 0x1F;
constexpr uint8_t AC_PALETTE_ADDRESS_SOURCE = 0x20;  // index bit 5: the display owns the palette
constexpr uint8_t AC_MODE_PALETTE_BITS_5_4 = 0x80;   // bits 5-4 from colour select bits 1-0
constexpr uint8_t AC_MODE_8_BIT_COLOR = 0x40;

// Input status 1 bits (3DAh).
constexpr uint8_t INPUT_STATUS_DISPLAY_DISABLED = 0x01;  // outside the displayed dots and lines
constexpr uint8_t INPUT_STATUS_VERTICAL_RETRACE = 0x08;  // during the vertical sync pulse

// DAC.
constexpr uint16_t DAC_COLOURS = 256;
constexpr uint8_t DAC_COMPONENT_MASK = 0x3F;  // the DAC keeps 6 bits of each component
constexpr uint8_t DAC_STATE_WRITE = 0x00;     // 3C7h reads: the last index set was the write index
constexpr uint8_t DAC_STATE_READ = 0x03;      // 3C7h reads: the last index set was the read index

// Video memory.
constexpr uint16_t VIDEO_WINDOW_SEGMENT = 0xA000;
constexpr uint8_t VGA_PLANES = 4;
constexpr uint32_t VGA_PLANE_BYTES = 0x10000;

// Timing, the same in modes 03h, 0Dh, 13h and the unchained 320x400 mode: a
// 25.175 MHz dot clock, 800 dots per line, 449 lines per frame (70.086 Hz).
constexpr uint64_t VGA_DOT_CLOCK_HZ = 25'175'000;
constexpr uint32_t VGA_DOTS_PER_LINE = 800;
constexpr uint32_t VGA_LINES_PER_FRAME = 449;
constexpr uint32_t VGA_DOTS_PER_FRAME = VGA_DOTS_PER_LINE * VGA_LINES_PER_FRAME;
constexpr uint32_t VGA_DISPLAYED_DOTS = 640;      // of each line
constexpr uint32_t VGA_DISPLAYED_LINES = 400;     // of each frame, from line 0
constexpr uint32_t VGA_RETRACE_START_LINE = 412;  // vertical sync: lines 412 and 413
constexpr uint32_t VGA_RETRACE_END_LINE = 414;

// The composed picture: 320 pixels wide, at most 400 rows.
constexpr uint16_t VGA_FRAME_WIDTH = 320;
constexpr uint16_t VGA_FRAME_MAX_HEIGHT = 400;

// Power-on: the registers, memory and DAC as the BIOS leaves them in text
// mode 03h at start-up, the ports claimed and the frame clock running.
void reset_vga();

// The instant (virtual ns) at which the vertical retrace of frame n begins.
uint64_t vga_retrace_start_ns(uint64_t frame);
// Whether 3DAh bit 3 reads 1 at the given instant.
bool vga_in_vertical_retrace(uint64_t time_ns);

// Retraces since power-on; the next composed frame carries this number.
uint64_t vga_frame_count();
// The start address the display uses for the frame now being shown.
uint16_t vga_latched_start_address();

// Composes the picture of the current mode from video memory, the latched
// start address and the DAC, as the next retrace would; width 0 in text mode.
// The pixels stay valid until the next composition.
Frame compose_vga_frame();

// Inspection for tests and tools; no virtual time passes.
uint8_t vga_plane_byte(uint8_t plane, uint16_t address);
struct DacColour {
    uint8_t red = 0, green = 0, blue = 0;  // 0..63
    friend bool operator==(DacColour, DacColour) = default;
};
DacColour vga_dac_colour(uint8_t colour);

}  // namespace pc
