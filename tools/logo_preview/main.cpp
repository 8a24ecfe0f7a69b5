// Puts the Logo on a mode 13h screen at its place, lets the VGA compose one
// frame and writes it, rows doubled to the monitor's 4:3, as a PNG.
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/logo.h"
#include "pc/bios_video.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/vga.h"
#include "pc/video_memory.h"
#include "png/png_writer.h"
#include "shell/video_toolkit.h"

namespace {

// Drops all text and has no key to offer, since the preview draws directly and never runs the
// demo.
struct SilentConsole final : pc::Console {
    void write_text(std::string_view) override {}
    void clear_text_screen() override {}
    std::optional<pc::KeyStroke> wait_key() override { return std::nullopt; }
};

// Keeps the latest frame it was shown, replacing the one before, so that main can write it once
// the machine has composed it.
struct FrameKeeper final : pc::Display {
    void graphics_mode_set() override {}
    void text_mode_set() override {}
    bool wants_frames() const override { return true; }
    void show_frame(const pc::Frame& frame) override {
        width = frame.width;
        height = frame.height;
        // Copies the pixels, so they stay available after show_frame has returned.
        rgb.assign(frame.rgb.begin(), frame.rgb.end());
    }
    // Both stay 0 until a frame has been shown.
    uint16_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

struct SilentSpeaker final : pc::Speaker {
    void play(std::span<const int16_t>, uint32_t) override {}
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: logo_preview out.png\n");
        return 2;
    }
    SilentConsole console;
    FrameKeeper display;
    SilentSpeaker speaker;
    pc::power_on(console, display, speaker);
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_CHAINED_320X200);
    shell::load_palette(data::LOGO_IMAGE.palette);
    for (uint16_t row = 0; row < data::LOGO_HEIGHT; ++row) {
        const auto pixels =
            std::span(data::LOGO_IMAGE.pixels).subspan(row * data::LOGO_WIDTH, data::LOGO_WIDTH);
        // Logo rows lie LOGO_WIDTH apart in the image but 320 bytes apart on the screen. At top 10
        // and left 20, say, row 0 would start at 10 * 320 + 20 = 3220. The screen's 64000 bytes
        // fit a 16-bit offset.
        pc::copy_to_video_8(static_cast<uint16_t>((data::LOGO_TOP + row) * 320 + data::LOGO_LEFT),
                            pixels);
    }
    // Spends exactly the virtual time left until the next retrace starts, which makes the VGA
    // compose the frame and hand it to display. The palette and all pixels have to be in place
    // before this.
    pc::spend(pc::vga_retrace_start_ns(pc::vga_frame_count()) - pc::now_ns());
    // The frame is rebuilt from the kept copy, with 0 for its number and time.
    const pc::Frame frame{display.width, display.height, display.rgb, 0, 0};
    if (!png_file::write_frame_png(argv[1], frame, true)) {
        std::fprintf(stderr, "logo_preview: cannot write %s\n", argv[1]);
        return 1;
    }
}
