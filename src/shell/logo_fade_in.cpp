#include "shell/logo_fade_in.h"

#include "data/logo.h"
#include "pc/cpu.h"
#include "pc/ports.h"
#include "pc/vga.h"
#include "pc/video_memory.h"
#include "shell/palette_effects.h"
#include "shell/video_toolkit.h"

namespace shell {

void show_logo_fade_in() {
    wait_vertical_retrace();
    pc::cli();
    pc::outb(pc::DAC_WRITE_INDEX, 0);
    for (int i = 0; i < PALETTE_BYTES; ++i) pc::outb(pc::DAC_DATA, 0);
    pc::sti();

    const std::span<const uint8_t> pixels(data::LOGO_IMAGE.pixels);
    for (uint16_t row = 0; row < data::LOGO_HEIGHT; ++row) {
        const auto offset =
            static_cast<uint16_t>((data::LOGO_TOP + row) * SCREEN_WIDTH + data::LOGO_LEFT);
        pc::copy_to_video_8(offset, pixels.subspan(row * data::LOGO_WIDTH, data::LOGO_WIDTH));
    }

    // Step s takes s from every component: black while s is above the
    // palette's largest component, the logo's own palette at s = 0.
    for (int step = FADE_STEPS - 1; step >= 0; --step) {
        wait_vertical_retrace();
        pc::outb(pc::DAC_WRITE_INDEX, 0);
        for (const uint8_t component : data::LOGO_IMAGE.palette) {
            const int faded = component - step;
            pc::outb(pc::DAC_DATA, static_cast<uint8_t>(faded > 0 ? faded : 0));
        }
    }
}

}  // namespace shell
