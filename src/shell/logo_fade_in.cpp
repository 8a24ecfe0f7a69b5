#include "shell/logo_fade_in.h"

#include "data/logo.h"
#include "pc/cpu.h"
#include "pc/ports.h"
#include "pc/vga.h"
#include "pc/video_memory.h"
#include "shell/video_toolkit.h"

namespace shell {
namespace {
constexpr uint16_t SCREEN_WIDTH = 320;
constexpr int PALETTE_BYTES = 768;
}  // namespace

void show_logo_fade_in() {
    wait_vertical_retrace();
    pc::cli();
    pc::outb(pc::DAC_WRITE_INDEX, 0);
    for (int i = 0; i < PALETTE_BYTES; ++i) pc::outb(pc::DAC_DATA, 0);
    pc::sti();

    const uint8_t* pixels = data::LOGO_IMAGE + PALETTE_BYTES;
    for (uint16_t row = 0; row < data::LOGO_HEIGHT; ++row) {
        const auto offset = static_cast<uint16_t>((LOGO_TOP + row) * SCREEN_WIDTH + LOGO_LEFT);
        pc::video_copy_in(offset, pixels + row * data::LOGO_WIDTH, data::LOGO_WIDTH);
    }

    for (int step = FADE_STEPS - 1; step >= 0; --step) {
        wait_vertical_retrace();
        pc::outb(pc::DAC_WRITE_INDEX, 0);
        for (int i = 0; i < PALETTE_BYTES; ++i) {
            const int faded = data::LOGO_IMAGE[i] - step;
            pc::outb(pc::DAC_DATA, static_cast<uint8_t>(faded > 0 ? faded : 0));
        }
    }
}

}  // namespace shell
