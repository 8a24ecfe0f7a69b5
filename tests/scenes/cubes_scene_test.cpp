// The cube scene's script course, exits and frames, with the angles held still
// (no rotation task runs without the player).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "data/cube_tables.h"
#include "pc/cpu.h"
#include "pc/low_memory.h"
#include "pc/machine.h"
#include "pc/pic.h"
#include "pc/pit.h"
#include "pc/ports.h"
#include "pc/vga.h"
#include "player/player_state.h"
#include "player/timer_interrupt.h"
#include "scenes/cubes/cube_frame.h"
#include "scenes/cubes/cube_scene.h"
#include "scenes/dots/rotation.h"
#include "scenes/dots/timer_tasks.h"
#include "shell/sine_table.h"
#include "support/scripted_host.h"

namespace {

// The cubes' model and faces as listed: per face its colour, its corners and
// whether its facing points are taken backwards (2, 1, 0).
TEST(CubeTables, ModelFacesAndPaletteAreTheListedOnes) {
    const int16_t halves[3] = {200, 140, 80};
    const int signs[8][3] = {{1, 1, 1},  {1, -1, 1},  {-1, -1, 1},  {-1, 1, 1},
                             {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}};
    for (int v = 0; v < 24; ++v) {
        const int16_t h = halves[v / 8];
        const data::Point3 p = data::CUBE_MODEL[v];
        EXPECT_EQ(p.x, signs[v % 8][0] * h) << v;
        EXPECT_EQ(p.y, signs[v % 8][1] * h) << v;
        EXPECT_EQ(p.z, signs[v % 8][2] * h) << v;
    }
    struct Face {
        uint8_t colour;
        uint16_t corners[4];
        bool backwards;
    };
    const Face faces[18] = {
        {2, {0, 1, 2, 3}, false},     {2, {4, 5, 6, 7}, true},      {3, {0, 1, 5, 4}, true},
        {3, {3, 2, 6, 7}, false},     {1, {0, 3, 7, 4}, false},     {1, {1, 5, 6, 2}, false},
        {1, {8, 9, 10, 11}, false},   {1, {12, 13, 14, 15}, true},  {2, {8, 9, 13, 12}, true},
        {2, {11, 10, 14, 15}, false}, {3, {8, 11, 15, 12}, false},  {3, {9, 13, 14, 10}, false},
        {2, {16, 17, 18, 19}, false}, {2, {20, 21, 22, 23}, true},  {3, {16, 17, 21, 20}, true},
        {3, {19, 18, 22, 23}, false}, {1, {16, 19, 23, 20}, false}, {1, {17, 21, 22, 18}, false},
    };
    for (int n = 0; n < 18; ++n) {
        const data::FaceRecord& record = data::FACE_TABLE[n];
        const Face& f = faces[n];
        EXPECT_EQ(record.colour, f.colour) << n;
        EXPECT_EQ(record.edge_count, 4) << n;
        const std::array<uint16_t, 12> slots{f.corners[0], f.corners[1], f.corners[2], f.corners[3],
                                             f.corners[0]};
        EXPECT_EQ(record.vertex_slots, slots) << n;
        EXPECT_EQ(record.facing_positions, f.backwards ? (std::array<uint16_t, 3>{2, 1, 0})
                                                       : (std::array<uint16_t, 3>{0, 1, 2}))
            << n;
    }
    EXPECT_EQ(data::CUBE_PALETTE,
              (std::array<uint8_t, 12>{0, 0, 20, 10, 0, 40, 15, 0, 50, 20, 0, 60}));
}

// [v t] as the rotation takes it: the product floored.
int16_t floored(int16_t v, int16_t t) {
    return static_cast<int16_t>(std::floor(v * static_cast<double>(t) / 32768));
}

// The three passes, x, y, then z, each from the values before it.
data::Point3 rotated(data::Point3 p, uint16_t ax, uint16_t ay, uint16_t az) {
    const auto pass = [](int16_t& a, int16_t& b, uint16_t angle) {
        const shell::SineEntry e = shell::sine_table[angle / 4];
        const int16_t a0 = a, b0 = b;
        a = static_cast<int16_t>(floored(a0, e.cosine) - floored(b0, e.sine));
        b = static_cast<int16_t>(floored(a0, e.sine) + floored(b0, e.cosine));
    };
    pass(p.z, p.y, ax);
    pass(p.z, p.x, ay);
    pass(p.y, p.x, az);
    return p;
}

TEST(CubeGeometry, RotatesXThenYThenZAndProjectsTruncatingTowardZero) {
    testing_host::ScriptedPc machine;
    shell::build_sine_table(0);
    const uint16_t angles[][3] = {
        {0, 0, 0},           {4096, 0, 0},         {0, 4096, 0},          {0, 0, 4096},
        {1236, 5000, 15000}, {16380, 8192, 12288}, {640, 4096 + 480, 800}};
    for (const auto& [ax, ay, az] : angles) {
        SCOPED_TRACE(testing::Message() << ax << ", " << ay << ", " << az);
        scenes::angle_x = ax;
        scenes::angle_y = ay;
        scenes::angle_z = az;
        scenes::rotate_cube_vertices();
        for (int v = 0; v < 24; ++v) {
            const data::Point3 want = rotated(data::CUBE_MODEL[v], ax, ay, az);
            const data::Point3 got = scenes::rotated_vertices[v];
            EXPECT_EQ(got.x, want.x) << v;
            EXPECT_EQ(got.y, want.y) << v;
            EXPECT_EQ(got.z, want.z) << v;
        }
    }
    // Unturned at distance 450: each pass's cosine of 32767 floors a positive
    // coordinate down by one and leaves -200 and -80 alone, so vertex 0 is
    // (198, 198, 198), over 252; vertex 6 (-200, -200, -200), over 650,
    // where -78.8 is taken as -78; vertex 17 (78, -80, 78), over 372.
    scenes::angle_x = scenes::angle_y = scenes::angle_z = 0;
    scenes::cube_distance = 450;
    scenes::rotate_cube_vertices();
    scenes::project_cube_vertices();
    const int expected[][3] = {
        {0, 280 + 201, 250 + 201}, {6, 280 - 78, 250 - 78}, {17, 280 + 53, 250 - 55}};
    for (const auto& [v, x, y] : expected) {
        EXPECT_EQ(scenes::projected_vertices[v].x, x) << v;
        EXPECT_EQ(scenes::projected_vertices[v].y, y) << v;
    }
}

int image_value(int column, int row) {
    const int byte = row * 40 + column / 8, bit = 0x80 >> (column % 8);
    return ((scenes::plane_0_image[byte] & bit) ? 1 : 0) +
           ((scenes::plane_1_image[byte] & bit) ? 2 : 0);
}

// Each of the six sides turned toward the viewer at distance 650, all three
// cubes: the outer face alone, the outer and middle faces, all three (on row
// 100, right of the centre), then the background. Opposite sides share their
// colours: z 2, 1, 2; x 3, 2, 3; y 1, 3, 1.
TEST(CubeFrame, EverySideSeenFaceOnShowsItsThreeNestedFaces) {
    testing_host::ScriptedPc machine;
    shell::build_sine_table(0);
    struct Case {
        uint16_t ax, ay;
        int outer, outer_and_middle, all_three;
    };
    const Case cases[] = {
        {0, 0, 1, 3, 2},     {8192, 0, 1, 3, 2}, {0, 4096, 3, 2, 1},
        {0, 12288, 3, 2, 1}, {4096, 0, 2, 1, 3}, {12288, 0, 2, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ax << ", " << c.ay);
        scenes::angle_x = c.ax;
        scenes::angle_y = c.ay;
        scenes::angle_z = 0;
        scenes::cube_distance = 650;
        scenes::face_count = 18;
        scenes::rotate_cube_vertices();
        scenes::project_cube_vertices();
        scenes::draw_cube_faces();
        EXPECT_EQ(image_value(250, 100), c.outer);
        EXPECT_EQ(image_value(160, 20), c.outer);
        EXPECT_EQ(image_value(210, 100), c.outer_and_middle);
        EXPECT_EQ(image_value(180, 100), c.all_three);
        EXPECT_EQ(image_value(160, 100), c.all_three);
        EXPECT_EQ(image_value(300, 100), 0);
    }
}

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
        {56, 57, 1000, 10, 321, 0},  {58, 163, 1010, 0, 318, -3}, {164, 200, 1010, 0, 0, 0},
        {201, 235, 1000, -10, 0, 0}, {236, 5700, 650, 0, 0, 0},
    };
    for (const Span& s : spans) {
        for (int p = s.first; p <= s.last; ++p) {
            EXPECT_EQ(frames[p].distance, s.distance_at_first + s.distance_step * (p - s.first))
                << p;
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
        {18, 300, 501},  // 201 exit steps after the pass that reads the cue
        {18, 20, 21},    // while backing away: one step takes the shift past 200
        // While the inner cubes slide in: pass 101 still moves them (shift
        // 186 to 183) before its exit step; 17 more steps pass 200.
        {18, 100, 118},
        {17, 0, 5899},   // other cues leave it running: the exit starts in pass 5699
        {19, 0, 5899},  {18, 5800, 5899},  // too late: the cue is no longer read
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
        return next == cue_frame ||
               std::find(kept_frames.begin(), kept_frames.end(), next) != kept_frames.end();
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
    const pc::DacColour blues[4] = {{0, 0, 20}, {10, 0, 40}, {15, 0, 50}, {20, 0, 60}};
    for (uint8_t c = 0; c < 4; ++c) EXPECT_EQ(pc::vga_dac_colour(c), blues[c]) << int{c};
}

// A timer at the player's rate that runs the rotation task as the player
// does and notes the display start of every frame.
struct TurningTimer {
    static inline uint32_t rotation_calls = 0;
    static inline std::vector<uint16_t> start_of_frame;  // index: frames since power-on

    static void handler() {
        if (player::rotation_task_on == 1 && --player::rotation_task_countdown <= 0) {
            scenes::advance_rotation_angles();
            ++rotation_calls;
            player::rotation_task_countdown = player::ROTATION_TASK_INTERVAL;
        }
        pc::outb(pc::PIC_COMMAND_PORT, pc::PIC_NONSPECIFIC_EOI);
        const uint64_t frame = pc::vga_frame_count();
        if (start_of_frame.size() <= frame) start_of_frame.resize(frame + 1, 0xFFFF);
        start_of_frame[frame] = pc::vga_latched_start_address();
    }
    static void install() {
        pc::cli();
        pc::write_interrupt_vector(8, pc::code_address_of(handler));
        pc::outb(pc::PIT_MODE_PORT, 0x36);
        pc::outb(pc::PIT_CHANNEL_0_PORT, static_cast<uint8_t>(player::PIT_DIVISOR));
        pc::outb(pc::PIT_CHANNEL_0_PORT, static_cast<uint8_t>(player::PIT_DIVISOR >> 8));
        pc::sti();
    }
};

// The task turns the cubes by 32, 24 and 40 a call from (0, a quarter turn,
// 0), and only while the scene runs; every frame shows the page the pass
// before drew, 8000 and 0 in turn. Cue 18 comes while the outer cube backs
// away: the next pass, 31, is the last.
TEST(CubeScene, TurnsByItsStepsAndShowsItsTwoPagesInTurn) {
    SceneDisplay display;
    display.cue_frame = 30;
    Powered machine(display);
    TurningTimer::install();
    scenes::run_cube_scene();
    const uint32_t calls = TurningTimer::rotation_calls;
    EXPECT_EQ(pc::vga_frame_count(), 32u);
    EXPECT_NEAR(calls, 32 * 1000.15 / 70.086 / 12, 2);
    EXPECT_EQ(scenes::angle_x, 32 * calls % 16384);
    EXPECT_EQ(scenes::angle_y, (4096 + 24 * calls) % 16384);
    EXPECT_EQ(scenes::angle_z, 40 * calls % 16384);
    const uint64_t end_frame = pc::vga_frame_count();
    while (pc::vga_frame_count() < end_frame + 2) pc::poll_step();
    EXPECT_EQ(TurningTimer::rotation_calls, calls);

    // Pass p sets the start after retrace p; the display takes it at retrace
    // p + 1 and shows it until retrace p + 2.
    const std::vector<uint16_t>& starts = TurningTimer::start_of_frame;
    ASSERT_GE(starts.size(), end_frame);
    for (uint64_t frame = 2; frame < end_frame; ++frame) {
        EXPECT_EQ(starts[frame], frame % 2 == 0 ? 8000 : 0) << "frame " << frame;
    }
    // The start names pass 31's page, 0, which holds both of its images;
    // page 8000 holds the frame before, at another distance and angle.
    pc::outb(pc::CRTC_INDEX, pc::CRTC_START_ADDRESS_HIGH);
    const uint8_t high = pc::inb(pc::CRTC_DATA);
    pc::outb(pc::CRTC_INDEX, pc::CRTC_START_ADDRESS_LOW);
    EXPECT_EQ(high << 8 | pc::inb(pc::CRTC_DATA), 0);
    int differ = 0;
    for (uint16_t i = 0; i < 8000; ++i) {
        ASSERT_EQ(pc::vga_plane_byte(0, i), scenes::plane_0_image[i]) << i;
        ASSERT_EQ(pc::vga_plane_byte(1, i), scenes::plane_1_image[i]) << i;
        differ += pc::vga_plane_byte(0, 8000 + i) != scenes::plane_0_image[i];
    }
    EXPECT_GT(differ, 100);
}

}  // namespace
