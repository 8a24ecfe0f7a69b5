// The tunnel scene as a viewer sees it: how many tunnel frames the cues give,
// the shrinking exit, the logo's return and wait, and the black screen at the
// end.
#include "scenes/tunnel/tunnel_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "data/logo.h"
#include "pc/machine.h"
#include "pc/vga.h"
#include "player/player_state.h"
#include "scenes/tunnel/tunnel_dots.h"
#include "shell/video_toolkit.h"
#include "support/scripted_host.h"

namespace {

// Retraces from the first one after the exit's last frame to the return when
// the logo's wait ends at once: black-out, clear, logo, palette, then the
// flash (1), the fade (64) and the clear (1).
constexpr int CLOSING_FRAMES = 3 + 66;

uint8_t screen_pixel(uint32_t offset) {
    return pc::vga_plane_byte(static_cast<uint8_t>(offset & 3),
                              static_cast<uint16_t>(offset & 0xFFFC));
}

// Looks at video memory at every retrace; `on_frame` plays the music's part.
class SceneWatcher final : public pc::Display {
  public:
    void graphics_mode_set() override {}
    void text_mode_set() override {}
    bool wants_frames() const override { return true; }
    void show_frame(const pc::Frame&) override {
        if (++frames > FRAME_LIMIT) throw pc::HostStop{1, "the scene did not end"};
        uint8_t lowest_dot_colour = 0xFF;
        for (uint32_t offset = 0; offset < shell::MODE_13H_SCREEN_BYTES; ++offset) {
            const uint8_t pixel = screen_pixel(offset);
            if (pixel >= 1 && pixel <= 64) lowest_dot_colour = std::min(lowest_dot_colour, pixel);
        }
        if (lowest_dot_colour != 0xFF) tunnel_frames.push_back(lowest_dot_colour);
        if (scenes::tunnel_groups_left != 0) exit_started = true;
        if (exit_done_frame == 0 && exit_started && scenes::tunnel_groups_left == 0) {
            exit_done_frame = frames;
        }
        if (on_frame) on_frame(*this);
    }

    static constexpr int FRAME_LIMIT = 3000;
    int frames = 0;
    std::vector<uint8_t> tunnel_frames;  // per frame showing dots: its lowest dot colour
    bool exit_started = false;
    int exit_done_frame = 0;  // the first retrace after the exit's last frame
    std::function<void(SceneWatcher&)> on_frame;
};

// The logo in its place with its palette, the rest of the screen black.
void expect_logo_shown() {
    const uint16_t first = data::LOGO_TOP * shell::SCREEN_WIDTH + data::LOGO_LEFT;
    EXPECT_EQ(first, 16075);
    for (uint16_t row = 0; row < data::LOGO_HEIGHT; ++row) {
        for (uint16_t column = 0; column < data::LOGO_WIDTH; ++column) {
            ASSERT_EQ(screen_pixel(first + row * shell::SCREEN_WIDTH + column),
                      data::LOGO_IMAGE.pixels[row * data::LOGO_WIDTH + column]);
        }
    }
    EXPECT_EQ(screen_pixel(first - 1), 0);
    EXPECT_EQ(screen_pixel(first + data::LOGO_WIDTH), 0);
    for (uint16_t c = 0; c < pc::DAC_COLOURS; ++c) {
        const auto& palette = data::LOGO_IMAGE.palette;
        ASSERT_EQ(pc::vga_dac_colour(static_cast<uint8_t>(c)),
                  (pc::DacColour{palette[3 * c], palette[3 * c + 1], palette[3 * c + 2]}))
            << c;
    }
}

class TunnelScene : public ::testing::Test {
  protected:
    void SetUp() override { pc::power_on(console, watcher, speaker); }

    void run_scene() {
        try {
            scenes::run_tunnel_scene();
        } catch (const pc::HostStop& stop) {
            FAIL() << stop.message << " after " << watcher.tunnel_frames.size()
                   << " frames with dots";
        }
    }
    // Frames drawn, told by where the block cycle (6 frames) and the path (64
    // frames) stand: unique below 192.
    static void expect_frames_drawn(int count) {
        EXPECT_EQ(scenes::tunnel_block_counter, count % 6);
        EXPECT_EQ(scenes::tunnel_path_position, (4 * count) % 256);
        EXPECT_EQ(scenes::tunnel_groups_left, 0);
    }
    static void expect_black_end() {
        for (uint32_t offset = 0; offset < shell::MODE_13H_SCREEN_BYTES; ++offset) {
            ASSERT_EQ(screen_pixel(offset), 0) << offset;
        }
        for (uint16_t c = 0; c < pc::DAC_COLOURS; ++c) {
            ASSERT_EQ(pc::vga_dac_colour(static_cast<uint8_t>(c)), pc::DacColour{}) << c;
        }
    }

    testing_host::ScriptedConsole console;
    testing_host::RecordingSpeaker speaker;
    SceneWatcher watcher;
};

TEST_F(TunnelScene, StandingCueOfTwentyGivesOneFullFrameThenTheSixtyFourExitFrames) {
    constexpr int LOGO_WAIT_FRAMES = 10;
    player::music_sync = 20;
    watcher.on_frame = [](SceneWatcher& w) {
        if (w.exit_done_frame != 0 && w.frames == w.exit_done_frame + LOGO_WAIT_FRAMES) {
            expect_logo_shown();
            player::music_sync = 21;
        }
    };
    run_scene();
    expect_frames_drawn(1 + 64);

    // The full frame and the first exit frame reach the farthest group
    // (colour 1); then the far groups go one a frame. The last exit frame
    // shows nothing: the nearest group lies wholly off the screen.
    ASSERT_EQ(watcher.tunnel_frames.size(), 64u);
    EXPECT_EQ(watcher.tunnel_frames[0], 1);
    for (size_t i = 1; i < watcher.tunnel_frames.size(); ++i) {
        EXPECT_EQ(watcher.tunnel_frames[i], i) << "exit frame " << i;
    }
    // The logo stayed until the cue came.
    EXPECT_EQ(watcher.frames, watcher.exit_done_frame + LOGO_WAIT_FRAMES + 66);
    expect_black_end();
}

TEST_F(TunnelScene, CueJumpingFromNineteenToTwentyOneEndsTunnelAndLogoWait) {
    player::music_sync = 19;
    watcher.on_frame = [](SceneWatcher& w) {
        if (w.tunnel_frames.size() == 10) player::music_sync = 21;
    };
    run_scene();
    // The cue comes while the eleventh frame is under way, which is drawn
    // whole before the cue is read.
    expect_frames_drawn(11 + 64);
    EXPECT_EQ(watcher.frames, watcher.exit_done_frame + CLOSING_FRAMES);
    expect_black_end();
}

}  // namespace
