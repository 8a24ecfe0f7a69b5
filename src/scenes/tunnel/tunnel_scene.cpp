#include "scenes/tunnel/tunnel_scene.h"

#include <span>

#include "data/logo.h"
#include "pc/bios_video.h"
#include "pc/ports.h"
#include "pc/vga.h"
#include "pc/video_memory.h"
#include "scenes/tunnel/tunnel_dots.h"
#include "shell/music_cue.h"
#include "shell/palette_effects.h"
#include "shell/sine_table.h"
#include "shell/video_toolkit.h"

namespace scenes {
namespace {

constexpr uint16_t REDUCED_SINE_SELECTOR = 1;
constexpr uint8_t EXIT_CUE = 20;  // this cue or any later one ends the tunnel
constexpr uint8_t FADE_CUE = 21;  // the logo's fade-out
constexpr uint32_t CLEAR_STORES = shell::MODE_13H_SCREEN_BYTES / 4;

void clear_screen() { pc::fill_video_32(0, 0, CLEAR_STORES); }

// One frame: the erase after one retrace, the plot after the next, so a whole
// refresh passes between them.
template <typename Plot>
void draw_tunnel_frame(Plot plot) {
    compute_tunnel_offsets();
    advance_tunnel_block();
    shell::wait_vertical_retrace();
    erase_tunnel_dots();
    shell::wait_vertical_retrace();
    plot();
}

void black_out_palette() {
    pc::outb(pc::DAC_WRITE_INDEX, 0);
    for (uint16_t i = 0; i < shell::PALETTE_BYTES; ++i) pc::outb(pc::DAC_DATA, 0);
}

void copy_logo() {
    const std::span<const uint8_t> pixels(data::LOGO_IMAGE.pixels);
    for (uint16_t row = 0; row < data::LOGO_HEIGHT; ++row) {
        const auto offset =
            static_cast<uint16_t>((data::LOGO_TOP + row) * shell::SCREEN_WIDTH + data::LOGO_LEFT);
        pc::copy_to_video_8(offset, pixels.subspan(row * data::LOGO_WIDTH, data::LOGO_WIDTH));
    }
}

}  // namespace

void run_tunnel_scene() {
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_CHAINED_320X200);
    shell::build_sine_table(REDUCED_SINE_SELECTOR);
    shell::cycle_palette_up();
    clear_screen();
    shell::wait_vertical_retrace();
    shell::set_blue_ramp_palette();
    build_tunnel_sets();
    build_tunnel_path();

    do {
        draw_tunnel_frame(plot_tunnel_dots);
    } while (shell::read_sync() < EXIT_CUE);

    // The farthest group goes first; the last frame draws only the nearest.
    for (tunnel_groups_left = TUNNEL_GROUPS; tunnel_groups_left != 0; --tunnel_groups_left) {
        draw_tunnel_frame(plot_near_tunnel_dots);
    }

    shell::wait_vertical_retrace();
    black_out_palette();
    shell::wait_vertical_retrace();
    clear_screen();
    shell::wait_vertical_retrace();
    copy_logo();
    shell::wait_vertical_retrace();
    shell::load_palette(data::LOGO_IMAGE.palette);

    shell::wait_for_sync(FADE_CUE);
    shell::flash_and_fade_to_black();
}

}  // namespace scenes
