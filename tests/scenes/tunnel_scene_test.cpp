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
#include "pc/video_memory.h"
#include "player/player_state.h"
#include "scenes/tunnel/tunnel_dots.h"
#include "shell/video_toolkit.h"
#include "support/scripted_host.h"

namespace {

// Retraces from the first one after the exit's last frame to the return when
// the logo's wait ends at once: black-out, clear, logo, palette, then the
// flash (1), the fade (64) and the clear (1).
constexpr int CLOSING_FRAMES = 3 + 66;

// Stores `count` pixels of `colour` from `offset` on without spending virtual
// time, so that the retrace in which the watcher leaves them is not drawn out.
void leave_pixels(uint16_t offset, uint8_t colour, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        pc::detail::store_video_byte(static_cast<uint16_t>(offset + i), colour);
}

uint8_t screen_pixel(uint32_t offset) {
    return pc::vga_plane_byte(static_cast<uint8_t>(offset & 3),
                              static_cast<uint16_t>(offset & 0xFFFC));
}

// Blues of colours 1..64 that the tunnel is drawn in.
constexpr uint8_t BLUE_RAMP[64] = {2,  4,  6,  8,  10, 12, 14, 16, 18, 20, 20, 21, 21, 22, 22, 23,
                                   23, 24, 24, 25, 25, 26, 26, 27, 27, 28, 28, 29, 29, 30, 30, 31,
                                   31, 32, 32, 33, 33, 34, 34, 35, 35, 36, 36, 37, 37, 38, 38, 39,
                                   39, 40, 40, 41, 41, 42, 42, 43, 43, 44, 44, 45, 45, 37, 29, 21};

// Looks at video memory at every retrace; `on_frame` plays the music's part.
class SceneWatcher final : public pc::Display {
  public:
    void graphics_mode_set() override {}
    void text_mode_set() override {}
    bool wants_frames() const override { return true; }
    void show_frame(const pc::Frame& frame) override {
        if (++frames > FRAME_LIMIT) throw pc::HostStop{1, "the scene did not end"};
        uint8_t lowest_dot_colour = 0xFF;
        for (uint32_t offset = 0; offset < shell::MODE_13H_SCREEN_BYTES; ++offset) {
            const uint8_t pixel = screen_pixel(offset);
            if (pixel >= 1 && pixel <= 64) lowest_dot_colour = std::min(lowest_dot_colour, pixel);
        }
        if (lowest_dot_colour != 0xFF) tunnel_frames.push_back(lowest_dot_colour);
        if (seen.size() < KEPT_SCREENS) {
            std::vector<uint8_t>& screen = screens.emplace_back(shell::MODE_13H_SCREEN_BYTES);
            for (uint32_t offset = 0; offset < screen.size(); ++offset)
                screen[offset] = screen_pixel(offset);
        }
        Seen& s = seen.emplace_back();
        s.dots = lowest_dot_colour != 0xFF;
        s.uniform = std::equal(frame.rgb.begin() + 3, frame.rgb.end(), frame.rgb.begin());
        s.colour0 = pc::vga_dac_colour(0);
        s.black = s.uniform && frame.rgb[0] == 0 && frame.rgb[1] == 0 && frame.rgb[2] == 0;
        s.dac_black = true;
        for (uint16_t c = 0; c < pc::DAC_COLOURS; ++c)
            s.dac_black =
                s.dac_black && pc::vga_dac_colour(static_cast<uint8_t>(c)) == pc::DacColour{};
        s.ramp = true;
        for (int c = 1; c <= 64; ++c) {
            s.ramp = s.ramp && pc::vga_dac_colour(static_cast<uint8_t>(c)) ==
                                   pc::DacColour{0, 0, BLUE_RAMP[c - 1]};
        }
        if (scenes::tunnel_groups_left != 0) exit_started = true;
        if (exit_done_frame == 0 && exit_started && scenes::tunnel_groups_left == 0) {
            exit_done_frame = frames;
        }
        if (on_frame) on_frame(*this);
    }

    static constexpr int FRAME_LIMIT = 3000;
    // What each retrace showed.
    struct Seen {
        bool dots;              // some pixel in colours 1..64
        bool uniform;           // every pixel shown in one colour
        bool black;             // every pixel shown black
        pc::DacColour colour0;  // DAC colour 0
        bool dac_black;         // all 256 DAC colours black
        bool ramp;              // colours 1..64 the blue ramp
    };
    std::vector<Seen> seen;
    static constexpr size_t KEPT_SCREENS = 50;
    std::vector<std::vector<uint8_t>> screens;  // of the first retraces
    int frames = 0;
    std::vector<uint8_t> tunnel_frames;  // per frame showing dots: its lowest dot colour
    bool exit_started = false;
    int exit_done_frame = 0;  // the first retrace after the exit's last frame
    std::function<void(SceneWatcher&)> on_frame;
};

// The logo in its place with its palette, the rest of the screen black.
void expect_logo_shown() {
    // 76 rows of 171 pixels from row 50, column 75.
    ASSERT_EQ(data::LOGO_IMAGE.pixels.size(), 76u * 171u);
    for (uint32_t offset = 0; offset < shell::MODE_13H_SCREEN_BYTES; ++offset) {
        const uint32_t row = offset / 320, column = offset % 320;
        const bool in_logo = row >= 50 && row < 50 + 76 && column >= 75 && column < 75 + 171;
        ASSERT_EQ(screen_pixel(offset),
                  in_logo ? data::LOGO_IMAGE.pixels[(row - 50) * 171 + column - 75] : 0)
            << "row " << row << " column " << column;
    }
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
        // Pixels left on the screen before the clear, and in the logo's place
        // before its copy, in a colour outside the tunnel's: the clear and the
        // copy cover them all.
        if (w.exit_done_frame != 0 && w.frames == w.exit_done_frame) {
            leave_pixels(0, 200, shell::MODE_13H_SCREEN_BYTES);
        }
        if (w.exit_done_frame != 0 && w.frames == w.exit_done_frame + 2) {
            for (uint16_t row = 0; row < 76; ++row)
                leave_pixels(static_cast<uint16_t>((50 + row) * 320 + 75), 200, 171);
        }
        if (w.exit_done_frame != 0 && w.frames == w.exit_done_frame + LOGO_WAIT_FRAMES) {
            expect_logo_shown();
            player::music_sync = 21;
        }
    };
    run_scene();
    expect_frames_drawn(1 + 64);

    // Retrace by retrace from the mode set: the empty screen rises through
    // grey and is black again at the 32nd step; the ramp comes two retraces
    // later. Each tunnel frame is erased after one retrace and plotted after
    // the next, so every other retrace shows the screen dark; the last exit
    // frame's dots all lie off the screen. Then the black-out, the clear and
    // the logo's copy each after a retrace, all shown black, and the logo.
    const std::vector<SceneWatcher::Seen>& seen = watcher.seen;
    ASSERT_GT(seen.size(), 170u);
    for (size_t i = 0; i <= 31; ++i) {
        const auto grey = static_cast<uint8_t>(2 * i);
        EXPECT_TRUE(seen[i].uniform) << i;
        EXPECT_EQ(seen[i].colour0, (pc::DacColour{grey, grey, grey})) << i;
    }
    for (size_t i = 32; i <= 165; ++i) {
        const bool dots = i >= 37 && i <= 163 && i % 2 == 1;
        EXPECT_EQ(seen[i].dots, dots) << i;
        EXPECT_TRUE(dots || seen[i].black) << i;
        EXPECT_TRUE(i < 35 || seen[i].ramp) << i;
    }
    EXPECT_FALSE(seen[34].ramp);
    for (size_t i = 166; i <= 168; ++i) {
        EXPECT_TRUE(seen[i].black) << i;
        EXPECT_TRUE(seen[i].dac_black) << i;
    }
    EXPECT_FALSE(seen[169].black);
    EXPECT_EQ(watcher.exit_done_frame, 166);

    // The frames go through the six blocks in turn and along the path, from
    // the reduced sine table: one dot of each of the first seven frames.
    struct Probe {
        uint16_t offset;
        uint8_t colour;
    };
    const Probe probes[7] = {{30290, 48}, {28370, 48}, {20357, 33}, {21320, 33},
                             {23568, 48}, {22286, 48}, {10132, 48}};
    for (size_t f = 1; f <= 7; ++f) {
        EXPECT_EQ(watcher.screens[35 + 2 * f][probes[f - 1].offset], probes[f - 1].colour)
            << "frame " << f;
    }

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
