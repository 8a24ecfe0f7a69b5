#include "shell/video_toolkit.h"

#include "data/logo.h"
#include "pc/bios_video.h"
#include "pc/cpu.h"
#include "pc/ports.h"
#include "pc/vga.h"
#include "pc/video_memory.h"

namespace shell {

static_assert(std::is_same_v<Palette, decltype(data::LogoImage::palette)>,
              "the carried Logo's palette is a Palette");

namespace {

// Reads a register behind an index port, changes it and writes it back.
void modify_register(uint16_t index_port, uint8_t index, uint8_t and_mask, uint8_t or_mask) {
    pc::outb(index_port, index);
    const uint16_t data_port = static_cast<uint16_t>(index_port + 1);
    const uint8_t value = pc::inb(data_port);
    pc::outb(data_port, static_cast<uint8_t>((value & and_mask) | or_mask));
}

constexpr uint32_t UNCHAINED_CLEAR_STORES = MODE_13H_SCREEN_BYTES / 4;
constexpr uint32_t DELAY_STEPS = 65535;

}  // namespace

void wait_vertical_retrace() {
    // Let a retrace under way pass, then wait for the next one to begin.
    pc::poll_port_until(pc::INPUT_STATUS_1, pc::INPUT_STATUS_VERTICAL_RETRACE, 0);
    pc::poll_port_until(pc::INPUT_STATUS_1, pc::INPUT_STATUS_VERTICAL_RETRACE,
                        pc::INPUT_STATUS_VERTICAL_RETRACE);
}

void load_palette(const Palette& palette) {
    pc::outb(pc::DAC_WRITE_INDEX, 0);
    for (const uint8_t component : palette) pc::outb(pc::DAC_DATA, component);
}

void set_display_start(uint16_t address) {
    pc::cli();
    pc::outw(pc::CRTC_INDEX,
             static_cast<uint16_t>((address & 0xFF00) | pc::CRTC_START_ADDRESS_HIGH));
    pc::outw(pc::CRTC_INDEX,
             static_cast<uint16_t>((address & 0x00FF) << 8 | pc::CRTC_START_ADDRESS_LOW));
    pc::sti();
}

void set_unchained_400_line_mode() {
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_CHAINED_320X200);
    modify_register(pc::GC_INDEX, pc::GC_GRAPHICS_MODE, 0xEF, 0x00);  // odd/even reads off
    modify_register(pc::GC_INDEX, pc::GC_MISCELLANEOUS, 0xFD, 0x00);  // chain odd/even off
    modify_register(pc::SEQ_INDEX, pc::SEQ_MEMORY_MODE, 0xF7, 0x04);  // chain-4 off, sequential
    // The map mask is 0Fh from the mode set: every store clears all four planes.
    pc::fill_video_32(0, 0, UNCHAINED_CLEAR_STORES);
    modify_register(pc::CRTC_INDEX, pc::CRTC_MAX_SCAN_LINE, 0x70, 0x00);       // one line a row
    modify_register(pc::CRTC_INDEX, pc::CRTC_UNDERLINE_LOCATION, 0xBF, 0x00);  // double-word off
    modify_register(pc::CRTC_INDEX, pc::CRTC_MODE_CONTROL, 0xFF, 0x40);        // byte mode on
}

void mark_raster_time() {
    pc::outb(pc::DAC_WRITE_INDEX, 0);
    pc::outb(pc::DAC_DATA, 63);
    pc::outb(pc::DAC_DATA, 0);
    pc::outb(pc::DAC_DATA, 0);
}

void delay_briefly() {
    for (uint32_t step = 0; step < DELAY_STEPS; ++step) {
    }
}

}  // namespace shell
