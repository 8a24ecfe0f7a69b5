// The whole dot scene from its set-up to its return, driven by a timer
// handler that runs the scene's timer tasks as the player does and raises the
// music cues when the scene is ready for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

#include "data/dot_palette.h"
#include "pc/bios_video.h"
#include "pc/cpu.h"
#include "pc/low_memory.h"
#include "pc/pic.h"
#include "pc/pit.h"
#include "pc/ports.h"
#include "pc/vga.h"
#include "pc/video_memory.h"
#include "player/player_state.h"
#include "player/timer_interrupt.h"
#include "scenes/dots/dot_scene.h"
#include "scenes/dots/frame_pipeline.h"
#include "scenes/dots/rotation.h"
#include "scenes/dots/timer_tasks.h"
#include "shell/data_file.h"
#include "support/dot_grids.h"
#include "support/scratch_directory.h"
#include "support/scripted_host.h"

namespace {

using scenes::DotSet;
using scenes::MorphTable;
using scenes::Point3;

constexpr uint8_t TIMER_VECTOR = 8;
// Far beyond the scene's length: a scene that is stuck fails the test.
constexpr uint32_t WATCHDOG_INTERRUPTS = 40'000;
constexpr uint32_t CUE_1_AT = 300;
constexpr uint32_t CUE_2_AT = 2500;
// How long a hold stage runs before its cue comes.
constexpr uint32_t HOLD_INTERRUPTS = 150;
// One refresh in timer interrupts (1000.15 a second against 70.086 frames).
constexpr double FRAME_INTERRUPTS = 1000.15 / 70.086;

// The five shapes, in the order of `shapes`.
enum Shape : uint8_t { FIRST_FILE, CURVED_GRID, FLAT_GRID, SECOND_FILE, THIRD_FILE };

// What each stage looks like from the interrupt's side once it has started,
// with cue 3 coming after the camera flight has set the steps 18, 20, 17.
struct ExpectedStage {
    uint16_t step_x, step_y, step_z;
    const MorphTable* table;
    int16_t morph_length;  // 0: a hold stage, ended by end_cue
    uint8_t end_cue;
    Shape from, to;  // a hold stage shows `to`; a morph goes from one to the other
    bool ripple;
};
const std::array<ExpectedStage, 12> EXPECTED{{
    {18, 20, 17, &scenes::morph_table_1, 0, 3, FIRST_FILE, FIRST_FILE, false},
    {2, 0, 9, &scenes::morph_table_1, 160, 0, FIRST_FILE, CURVED_GRID, false},
    {20, 0, 2, &scenes::morph_table_1, 0, 4, CURVED_GRID, CURVED_GRID, false},
    {18, 80, 10, &scenes::morph_table_2, 120, 0, CURVED_GRID, FLAT_GRID, false},
    {0, 0, 0, &scenes::morph_table_2, 0, 5, FLAT_GRID, FLAT_GRID, true},
    {28, 30, 27, &scenes::morph_table_2, 0, 6, FLAT_GRID, FLAT_GRID, true},
    {20, 20, 40, &scenes::morph_table_3, 290, 0, FLAT_GRID, FIRST_FILE, false},
    {27, 22, 37, &scenes::morph_table_3, 0, 7, FIRST_FILE, FIRST_FILE, false},
    {44, 25, 43, &scenes::morph_table_4, 55, 0, FIRST_FILE, SECOND_FILE, false},
    {0, 0, 30, &scenes::morph_table_4, 0, 8, SECOND_FILE, SECOND_FILE, false},
    {0, 0, 30, &scenes::morph_table_5, 60, 0, SECOND_FILE, THIRD_FILE, false},
    {0, 0, 20, &scenes::morph_table_5, 0, 9, THIRD_FILE, THIRD_FILE, false},
}};

// When the test raises each cue, counted from the start of a stage. Hold
// stages get theirs HOLD_INTERRUPTS in, but cue 4 comes during stage 2's
// morph, so that stage 3 finds it at once, and stage 5 sees cue 6, the one
// after its own, before cue 5.
struct PlannedCue {
    size_t stage;
    uint32_t after;
    uint8_t cue;
};
constexpr std::array<PlannedCue, 8> CUE_PLAN{{
    {0, HOLD_INTERRUPTS, 3},
    {1, 600, 4},
    {4, 60, 6},
    {4, HOLD_INTERRUPTS, 5},
    {5, HOLD_INTERRUPTS, 6},
    {7, HOLD_INTERRUPTS, 7},
    {9, HOLD_INTERRUPTS, 8},
    {11, HOLD_INTERRUPTS, 9},
}};

// The shapes every stage's dots are compared with, and each dot's distance
// from the centre. The rotation keeps a dot's distance and halves it, so the
// dots being drawn show their shape whatever the angles.
std::array<DotSet, 5> shapes{};
std::array<std::array<double, scenes::DOT_COUNT>, 5> half_radius{};
constexpr double RADIUS_TOLERANCE = 6;
constexpr int SAMPLE_EVERY = 7;  // dots 0, 7, 14, ... are compared

double length_of(Point3 p) {
    return std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z);
}

struct StageLook {
    uint32_t samples = 0;
    uint32_t mismatches = 0;  // samples with a dot away from where the stage puts it
    uint32_t front_seen = 0, front_moved = 0;  // rippled stages: front dots off their shape
};

struct Observed {
    uint32_t interrupts = 0;
    size_t stages_entered = 0;
    size_t next_cue = 0;
    std::array<uint32_t, 13> entered_at{};
    std::array<uint32_t, 16> cue_raised_at{};  // the last time each value was raised
    std::array<StageLook, 12> looks{};
    int16_t stage_10_distance = 0;
    uint32_t flight_over_at = 0;
    uint32_t screen_cleared_at = 0;
    bool blank_with_dot_palette_at_cue_2 = false;
    uint32_t most_lit_in_first_frames = 0;
};
Observed observed;

bool looks_like(const ExpectedStage& e) {
    const bool morphing = e.morph_length != 0;
    return scenes::angle_step_x == e.step_x && scenes::angle_step_y == e.step_y &&
           scenes::angle_step_z == e.step_z && scenes::current_morph_table == e.table &&
           player::morph_running == (morphing ? 1 : 0) &&
           (!morphing || scenes::morph_length == e.morph_length);
}

void run_task(player::TimerTask& task, int16_t interval, void (*routine)()) {
    if (task.on_flag != 1) return;
    if (--task.countdown > 0) return;
    routine();
    task.countdown = interval;
}

uint8_t screen_byte(uint32_t offset) {
    return pc::vga_plane_byte(static_cast<uint8_t>(offset & 3),
                              static_cast<uint16_t>(offset & ~3u));
}

uint32_t lit_screen_bytes() {
    uint32_t lit = 0;
    for (uint32_t offset = 0; offset < 64000; ++offset) lit += screen_byte(offset) != 0;
    return lit;
}

bool dac_holds_dot_palette() {
    for (uint32_t c = 0; c < 256; ++c) {
        const pc::DacColour colour = pc::vga_dac_colour(static_cast<uint8_t>(c));
        const auto& p = data::DOT_PALETTE;
        if (colour != pc::DacColour{p[3 * c], p[3 * c + 1], p[3 * c + 2]}) return false;
    }
    return true;
}

void notice_stage() {
    Observed& o = observed;
    const size_t next = o.stages_entered;
    if (next > EXPECTED.size()) return;
    // Stage 1 starts with the rotation task, the others with their settings.
    const bool entered = next == 0                ? player::rotation_task_on == 1
                         : next < EXPECTED.size() ? looks_like(EXPECTED[next])
                                                  : player::rotation_task_on == 0;
    if (entered) {
        o.entered_at[next] = o.interrupts;
        if (next == 9) o.stage_10_distance = scenes::camera_distance;
        ++o.stages_entered;
    }
}

// Whether the sampled dots lie at the morph's point c of n.
bool dots_between(Shape from, Shape to, int32_t c, int32_t n) {
    for (int i = 0; i < scenes::DOT_COUNT; i += SAMPLE_EVERY) {
        const Point3 a = shapes[from][i], b = shapes[to][i];
        const Point3 p{int16_t(b.x + (a.x - b.x) * c / n), int16_t(b.y + (a.y - b.y) * c / n),
                       int16_t(b.z + (a.z - b.z) * c / n)};
        if (std::abs(length_of(scenes::work_positions[i]) - length_of(p) / 2) > RADIUS_TOLERANCE)
            return false;
    }
    return true;
}

// Drawing a frame touches no hardware, so every interrupt comes between two
// frames' drawing: the dots being drawn are the last frame's, rotated.
void look_at_dots() {
    Observed& o = observed;
    if (o.stages_entered == 0 || o.stages_entered > EXPECTED.size()) return;
    const ExpectedStage& e = EXPECTED[o.stages_entered - 1];
    StageLook& look = o.looks[o.stages_entered - 1];
    ++look.samples;
    if (e.morph_length != 0) {
        // The frame took r when it began; the morph task may have counted on since.
        const int32_t r = scenes::morph_remaining;
        bool found = false;
        for (int32_t c = r; c <= std::min<int32_t>(r + 3, e.morph_length) && !found; ++c)
            found = dots_between(e.from, e.to, c, e.morph_length);
        look.mismatches += !found;
        return;
    }
    bool mismatch = false;
    for (int i = 0; i < scenes::DOT_COUNT; i += SAMPLE_EVERY) {
        const bool front = shapes[e.to][i].z >= 0;
        const bool moved = std::abs(length_of(scenes::work_positions[i]) - half_radius[e.to][i]) >
                           RADIUS_TOLERANCE;
        if (e.ripple && front) {
            ++look.front_seen;
            look.front_moved += moved;
        } else {
            mismatch |= moved;
        }
    }
    look.mismatches += mismatch;
}

void look_at_set_up() {
    Observed& o = observed;
    if (o.interrupts < CUE_2_AT && o.screen_cleared_at == 0 && screen_byte(63999) == 0)
        o.screen_cleared_at = o.interrupts;
    if (o.interrupts == CUE_2_AT)
        o.blank_with_dot_palette_at_cue_2 = lit_screen_bytes() == 0 && dac_holds_dot_palette();
    // The first frames show the dots alone on a clear screen.
    if (o.stages_entered >= 1 && o.interrupts - o.entered_at[0] <= 40)
        o.most_lit_in_first_frames = std::max(o.most_lit_in_first_frames, lit_screen_bytes());
}

void raise_cues() {
    Observed& o = observed;
    if (o.interrupts == CUE_1_AT) player::music_sync = 1;
    if (o.interrupts == CUE_2_AT) player::music_sync = 2;
    if (o.next_cue == CUE_PLAN.size() || o.stages_entered != CUE_PLAN[o.next_cue].stage + 1) return;
    const PlannedCue& planned = CUE_PLAN[o.next_cue];
    if (o.interrupts - o.entered_at[planned.stage] < planned.after) return;
    if (planned.stage == 0 && player::camera_task_on == 1) return;
    player::music_sync = planned.cue;
    o.cue_raised_at[planned.cue] = o.interrupts;
    ++o.next_cue;
}

// The timer tasks in the player's order, then the observers and the cues.
void scene_timer_handler() {
    run_task(player::rotation_task, player::ROTATION_TASK_INTERVAL,
             scenes::advance_rotation_angles);
    run_task(player::morph_task, player::MORPH_TASK_INTERVAL, scenes::count_down_morph);
    run_task(player::camera_task, player::CAMERA_TASK_INTERVAL, scenes::step_camera_flight);
    pc::outb(pc::PIC_COMMAND_PORT, pc::PIC_NONSPECIFIC_EOI);
    Observed& o = observed;
    ++o.interrupts;
    if (o.flight_over_at == 0 && o.stages_entered > 0 && player::camera_task_on == 0) {
        o.flight_over_at = o.interrupts;
    }
    notice_stage();
    look_at_dots();
    look_at_set_up();
    raise_cues();
    if (o.interrupts > WATCHDOG_INTERRUPTS) throw std::runtime_error("the dot scene is stuck");
}

// Three stand-in shapes: a sphere, a cube's edges, a ring.
std::array<DotSet, 3> stand_in_shapes() {
    std::array<DotSet, 3> sets{};
    for (int i = 0; i < scenes::DOT_COUNT; ++i) {
        const double t = i / double(scenes::DOT_COUNT);
        const double a = 2 * M_PI * 61 * t, b = std::acos(1 - 2 * t);
        sets[0][i] = Point3{int16_t(1800 * std::sin(b) * std::cos(a)),
                            int16_t(1800 * std::sin(b) * std::sin(a)), int16_t(1800 * std::cos(b))};
        const int edge = i % 12, along = (i / 12) * 3600 / 300 - 1800;
        const int16_t s1 = (edge & 1) ? 1500 : -1500, s2 = (edge & 2) ? 1500 : -1500;
        const int16_t u = int16_t(along * 1500 / 1800);
        sets[1][i] = edge < 4   ? Point3{u, s1, s2}
                     : edge < 8 ? Point3{s1, u, s2}
                                : Point3{s1, s2, u};
        sets[2][i] =
            Point3{int16_t(2000 * std::cos(2 * M_PI * t)), int16_t(300 * std::sin(40 * M_PI * t)),
                   int16_t(2000 * std::sin(2 * M_PI * t))};
    }
    return sets;
}

TEST(DotScene, EveryStageShowsItsShapeAndEndsOnItsCueOrItsMorph) {
    testing_host::ScriptedPc machine;
    testing_host::ScratchDirectory directory;
    const std::array<DotSet, 3> file_sets = stand_in_shapes();
    directory.write_file("KELVORA.DAT", std::string(reinterpret_cast<const char*>(file_sets.data()),
                                                    sizeof(file_sets)));
    shapes = {file_sets[0], testing_host::curved_grid_model(), testing_host::flat_grid_model(),
              file_sets[1], file_sets[2]};
    for (size_t s = 0; s < shapes.size(); ++s) {
        for (int i = 0; i < scenes::DOT_COUNT; ++i) half_radius[s][i] = length_of(shapes[s][i]) / 2;
    }
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_CHAINED_320X200);
    pc::fill_video_8(0, 150, 64000);  // the Logo's place
    shell::open_data_file();
    EXPECT_EQ(scenes::camera_distance, 16000);
    EXPECT_EQ(scenes::angle_step_x, 29);

    pc::cli();
    pc::write_interrupt_vector(TIMER_VECTOR, pc::code_address_of(scene_timer_handler));
    pc::outb(pc::PIT_MODE_PORT, 0x36);
    pc::outb(pc::PIT_CHANNEL_0_PORT, static_cast<uint8_t>(player::PIT_DIVISOR));
    pc::outb(pc::PIT_CHANNEL_0_PORT, static_cast<uint8_t>(player::PIT_DIVISOR >> 8));
    pc::sti();

    ASSERT_NO_THROW(scenes::run_dot_scene());
    // One more interrupt sees the rotation task off.
    const uint32_t returned_at = observed.interrupts;
    while (observed.interrupts == returned_at) pc::poll_step();

    const Observed& o = observed;
    // Cue 1: the Logo fades out over 64 frames and the screen is cleared at
    // the next retrace; the dot palette is in by cue 2.
    EXPECT_NEAR(double(o.screen_cleared_at - CUE_1_AT), 65 * FRAME_INTERRUPTS, FRAME_INTERRUPTS);
    EXPECT_TRUE(o.blank_with_dot_palette_at_cue_2);
    EXPECT_LE(o.most_lit_in_first_frames, uint32_t{scenes::DOT_COUNT});
    EXPECT_GT(o.most_lit_in_first_frames, 0u);

    ASSERT_EQ(o.stages_entered, 13u);
    EXPECT_GT(o.entered_at[0], CUE_2_AT);
    // The flight ends 170 calls of 24 interrupts after cue 2, during stage 1.
    EXPECT_NEAR(double(o.flight_over_at - o.entered_at[0]), 169 * 24, 24);
    for (size_t k = 0; k < EXPECTED.size(); ++k) {
        const ExpectedStage& e = EXPECTED[k];
        const uint32_t length = o.entered_at[k + 1] - o.entered_at[k];
        if (e.end_cue != 0) {
            // Ends with the first frame finished after its cue, or after the
            // stage's first frame when the cue was there before it.
            const uint32_t cue_at = o.cue_raised_at[e.end_cue];
            ASSERT_NE(cue_at, 0u) << "stage " << k + 1;
            EXPECT_GT(o.entered_at[k + 1], cue_at) << "stage " << k + 1;
            EXPECT_LE(o.entered_at[k + 1] - std::max(cue_at, o.entered_at[k]), 16u)
                << "stage " << k + 1;
        } else {
            const uint32_t morph = 10u * e.morph_length;
            EXPECT_GE(length, morph - 10) << "stage " << k + 1;
            EXPECT_LE(length, morph + 16) << "stage " << k + 1;
        }
        const StageLook& look = o.looks[k];
        EXPECT_GT(look.samples, 0u) << "stage " << k + 1;
        EXPECT_EQ(look.mismatches, 0u) << "stage " << k + 1 << " of " << look.samples;
        if (e.ripple) {
            EXPECT_GT(look.front_moved, look.front_seen / 2) << "stage " << k + 1;
        }
    }
    EXPECT_LE(o.entered_at[3] - o.entered_at[2], 16u);  // stage 3: one frame
    EXPECT_EQ(o.stage_10_distance, 3158 - 700);

    EXPECT_EQ(player::rotation_task_on, 0);
    EXPECT_EQ(player::morph_running, 0);
    EXPECT_EQ(player::camera_task_on, 0);
    EXPECT_TRUE(dac_holds_dot_palette());
    // The tables hold the file's shapes, read in file order.
    for (int i = 0; i < scenes::DOT_COUNT; ++i) {
        ASSERT_EQ(scenes::morph_table_4[i].target_x, file_sets[1][i].x);
        ASSERT_EQ(scenes::morph_table_5[i].target_z, file_sets[2][i].z);
        ASSERT_EQ(int16_t(scenes::morph_table_1[i].delta_y + scenes::morph_table_1[i].target_y),
                  file_sets[0][i].y);
    }
    // The last frame is on the screen and the back buffer is clear.
    const uint32_t lit = lit_screen_bytes();
    EXPECT_GT(lit, 500u);
    EXPECT_LE(lit, uint32_t{scenes::DOT_COUNT});
    EXPECT_TRUE(std::all_of(scenes::back_buffer.begin(), scenes::back_buffer.end(),
                            [](uint8_t b) { return b == 0; }));
}

TEST(DotScene, PaletteRampsThroughItsKeyColoursToBlue) {
    struct Key {
        int entry;
        uint8_t red, green, blue;
    };
    const Key keys[] = {{0, 0, 0, 0},     {5, 0, 0, 0},      {6, 0, 0, 1},      {30, 1, 1, 3},
                        {64, 1, 1, 7},    {96, 2, 2, 11},    {128, 3, 5, 16},   {160, 5, 10, 25},
                        {192, 7, 15, 33}, {224, 14, 27, 44}, {240, 17, 33, 50}, {243, 18, 34, 51},
                        {244, 0, 0, 0},   {255, 0, 0, 0}};
    const auto& p = data::DOT_PALETTE;
    for (const Key& k : keys) {
        EXPECT_EQ(p[3 * k.entry], k.red) << k.entry;
        EXPECT_EQ(p[3 * k.entry + 1], k.green) << k.entry;
        EXPECT_EQ(p[3 * k.entry + 2], k.blue) << k.entry;
    }
    for (int entry = 1; entry <= 243; ++entry) {
        for (int component = 0; component < 3; ++component) {
            ASSERT_GE(p[3 * entry + component], p[3 * (entry - 1) + component]) << entry;
        }
    }
}

}  // namespace
