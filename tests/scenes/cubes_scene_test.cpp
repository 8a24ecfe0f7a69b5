// The cube scene's script course, exits and frames, with the angles held still
// (no rotation task runs without the player).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "pc/machine.h"
#include "pc/vga.h"
#include "player/player_state.h"
#include "player/timer_interrupt.h"
#include "scenes/cubes/cube_frame.h"
#include "scenes/cubes/cube_scene.h"
#include "support/scripted_host.h"

namespace {

// What the frame drawn in a pass shows: the geometry of the pass before.
struct FrameDrawn {
    uint16_t distance;
    uint16_t shift;  // of the inner cubes, as the script applied it
    uint16_t faces;
};

// Runs the script pass after pass as the frame loop does, with `cue` standing
// from pass `cue_pass` on; returns what each pass's frame draws (entry p for
// pass p, entry 0 nothing) and the number of passes made.
std::vector<FrameDrawn> run_script(uint8_t cue, int cue_pass) {
    testing_host::ScriptedPc machine;
    player::music_sync = 0;
    std::vector<FrameDrawn> frames{{0, 0, 0}};
    for (int pass = 0;; ++pass) {
        if (pass == cue_pass) player::music_sync = cue;
        const FrameDrawn next{scenes::cube_distance, scenes::inner_cube_shift, 0};
        const bool going_on = scenes::advance_cube_script();
        frames.push_back({next.distance, next.shift, scenes::face_count});
        if (!going_on) break;
    }
    return frames;
}

TEST(CubeScript, ArrivalFollowsItsCourse) {
    const std::vector<FrameDrawn> frames = run_script(0, 0);
    ASSERT_EQ(frames.size(), 5901u);  // passes 0..5899 and the frame after the last
    for (int p = 1; p <= 55; ++p) {
        EXPECT_EQ(frames[p].distance, 450 + 10 * (p - 1)) << p;
        EXPECT_EQ(frames[p].faces, 6) << p;
    }
    EXPECT_EQ(frames[56].distance, 1000);
    EXPECT_EQ(frames[56].faces, 18);  // set in the pass that projects at 1000
    int shift_steps = 0;
    for (int p = 57; p <= 5700; ++p) {
        EXPECT_EQ(frames[p].faces, 18) << p;
        if (frames[p + 1].shift + 3 == frames[p].shift) ++shift_steps;
    }
    EXPECT_EQ(shift_steps, 107);
    struct Span {
        int first, last, distance_at_first, distance_step, shift_at_first, shift_step;
    };
    const Span spans[] = {
        {56, 57, 1000, 10, 321, 0}, {58, 163, 1010, 0, 318, -3}, {164, 200, 1010, 0, 0, 0},
        {201, 235, 1000, -10, 0, 0}, {236, 5700, 650, 0, 0, 0},
    };
    for (const Span& s : spans) {
        for (int p = s.first; p <= s.last; ++p) {
            EXPECT_EQ(frames[p].distance, s.distance_at_first + s.distance_step * (p - s.first)) << p;
            EXPECT_EQ(frames[p].shift, s.shift_at_first + s.shift_step * (p - s.first)) << p;
        }
    }
}

TEST(CubeScript, ExitsOnCue18OrByItself) {
    struct Case {
        uint8_t cue;
        int cue_pass;
        int last_pass;
    };
    const Case cases[] = {
        {18, 300, 501},    // 201 exit steps after the pass that reads the cue
        {18, 20, 21},      // while backing away: one step takes the shift past 200
        {17, 0, 5899},     // other cues leave it running: the exit starts in pass 5699
        {19, 0, 5899},
        {18, 5800, 5899},  // too late: the cue is no longer read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cue " << int{c.cue} << " at pass " << c.cue_pass);
        // Each case needs the program-start state.
        scenes::cube_distance = 450;
        scenes::inner_cube_shift = 321;
        scenes::cube_frame = 0;
        scenes::face_count = 6;
        const std::vector<FrameDrawn> frames = run_script(c.cue, c.cue_pass);
        EXPECT_EQ(static_cast<int>(frames.size()) - 2, c.last_pass);
    }
}

TEST(CubeScript, ExitRecedesAndDriftsRight) {
    testing_host::ScriptedPc machine;
    for (int pass = 0; pass < 300; ++pass) scenes::advance_cube_script();
    player::music_sync = 18;
    scenes::rotate_cube_vertices();
    scenes::project_cube_vertices();
    ASSERT_TRUE(scenes::advance_cube_script());  // reads the cue
    for (int step = 0;; ++step) {
        const uint16_t distance = scenes::cube_distance;
        scenes::rotate_cube_vertices();
        scenes::project_cube_vertices();
        const int16_t outer_x = scenes::projected_vertices[0].x;
        const int16_t inner_x = scenes::projected_vertices[23].x;
        const bool going_on = scenes::advance_cube_script();
        EXPECT_EQ(scenes::projected_vertices[0].x - outer_x, step);
        EXPECT_EQ(scenes::projected_vertices[23].x - inner_x, step);
        EXPECT_EQ(scenes::cube_distance, distance + 13);
        if (!going_on) {
            EXPECT_EQ(step, 200);
            break;
        }
    }
}

// Composes only the frames it keeps (composing every frame is slow) and gives
// cue 18 at one. The scene starts before the first retrace, so frame n is the
// one of pass n's retrace wait.
class SceneDisplay final : public pc::Display {
public:
    void graphics_mode_set() override {}
    void text_mode_set() override {}
    bool wants_frames() const override {
        const uint64_t next = pc::vga_frame_count();
        return next == cue_frame || std::find(kept_frames.begin(), kept_frames.end(), next) !=
                                        kept_frames.end();
    }
    void show_frame(const pc::Frame& frame) override {
        if (frame.frame_number == cue_frame) player::music_sync = 18;
        if (std::find(kept_frames.begin(), kept_frames.end(), frame.frame_number) !=
            kept_frames.end()) {
            kept.emplace_back(frame.rgb.begin(), frame.rgb.end());
        }
    }
    std::optional<uint64_t> cue_frame;
    std::vector<uint64_t> kept_frames;
    std::vector<std::vector<uint8_t>> kept;
};

struct Powered {
    explicit Powered(SceneDisplay& display) { pc::power_on(console, display, speaker); }
    testing_host::ScriptedConsole console;
    testing_host::RecordingSpeaker speaker;
};

// Blue of DAC components 20, 40, 50, 60 on the composed frame.
constexpr uint8_t BLUE_OF_VALUE[4] = {81, 162, 202, 243};

int pixel_value(const std::vector<uint8_t>& rgb, int column, int row) {
    const uint8_t blue = rgb[3 * (row * 320 + column) + 2];
    for (int value = 0; value < 4; ++value) {
        if (BLUE_OF_VALUE[value] == blue) return value;
    }
    return -1;
}

TEST(CubeScene, ShowsNestedFacesAndEnds201PassesAfterCue18) {
    SceneDisplay display;
    display.kept_frames = {0, 1, 300};
    display.cue_frame = 400;
    Powered machine(display);
    scenes::run_cube_scene();
    // The pass whose retrace brings the cue reads it; 201 exit passes follow.
    EXPECT_EQ(pc::vga_frame_count(), 400u + 202u);
    ASSERT_EQ(display.kept.size(), 3u);
    for (int f = 0; f < 2; ++f) {
        for (size_t i = 0; i < display.kept[f].size(); i += 3) {
            ASSERT_EQ(display.kept[f][i], 0);
            ASSERT_EQ(display.kept[f][i + 2], BLUE_OF_VALUE[0]) << "frame " << f;
        }
    }
    // Seen face on (a quarter turn about y, the other angles 0) at distance
    // 650: the three front faces, colours 3, 2 and 3, nested by XOR.
    const std::vector<uint8_t>& still = display.kept[2];
    EXPECT_EQ(pixel_value(still, 160, 100), 1);
    EXPECT_EQ(pixel_value(still, 210, 100), 2);
    EXPECT_EQ(pixel_value(still, 160, 150), 2);
    EXPECT_EQ(pixel_value(still, 260, 100), 3);
    EXPECT_EQ(pixel_value(still, 60, 100), 3);
    EXPECT_EQ(pixel_value(still, 160, 5), 3);  // the outer face is taller than the screen
    EXPECT_EQ(pixel_value(still, 300, 100), 0);

    EXPECT_EQ(player::rotation_task_on, 0);
    EXPECT_EQ(pc::vga_dac_colour(3), (pc::DacColour{20, 0, 60}));
}

}  // namespace
