// The whole dot scene from its set-up to its return, driven by a timer
// handler that runs the scene's timer tasks as the player does and raises the
// music cues when the scene is ready for them.
#include <gtest/gtest.h>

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
#include "support/scratch_directory.h"
#include "support/scripted_host.h"

namespace {

using scenes::DotSet;
using scenes::MorphTable;
using scenes::Point3;

constexpr uint8_t TIMER_VECTOR = 8;
// Far beyond the scene's length: a scene that is stuck fails the test.
constexpr uint32_t WATCHDOG_INTERRUPTS = 40'000;
constexpr uint32_t CUE_1_AT = 20;
constexpr uint32_t CUE_2_AT = 2500;
// How long a hold stage runs before its cue comes.
constexpr uint32_t HOLD_INTERRUPTS = 150;

// What each stage looks like from the interrupt's side once it has started,
// with cue 3 coming after the camera flight has set the steps 18, 20, 17.
struct ExpectedStage {
    uint16_t step_x, step_y, step_z;
    const MorphTable* table;
    int16_t morph_length;  // 0: a hold stage, ended by end_cue
    uint8_t end_cue;
};
const std::array<ExpectedStage, 12> EXPECTED{{
    {18, 20, 17, &scenes::morph_table_1, 0, 3},
    {2, 0, 9, &scenes::morph_table_1, 160, 0},
    {20, 0, 2, &scenes::morph_table_1, 0, 4},
    {18, 80, 10, &scenes::morph_table_2, 120, 0},
    {0, 0, 0, &scenes::morph_table_2, 0, 5},
    {28, 30, 27, &scenes::morph_table_2, 0, 6},
    {20, 20, 40, &scenes::morph_table_3, 290, 0},
    {27, 22, 37, &scenes::morph_table_3, 0, 7},
    {44, 25, 43, &scenes::morph_table_4, 55, 0},
    {0, 0, 30, &scenes::morph_table_4, 0, 8},
    {0, 0, 30, &scenes::morph_table_5, 60, 0},
    {0, 0, 20, &scenes::morph_table_5, 0, 9},
}};

struct Observed {
    uint32_t interrupts = 0;
    size_t stages_entered = 0;
    std::array<uint32_t, 13> entered_at{};
    std::array<uint32_t, 12> cue_at{};
    int16_t stage_10_distance = 0;
    uint32_t flight_over_at = 0;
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

void raise_cues() {
    Observed& o = observed;
    if (o.interrupts == CUE_1_AT) player::music_sync = 1;
    if (o.interrupts == CUE_2_AT) player::music_sync = 2;
    if (o.stages_entered == 0 || o.stages_entered > EXPECTED.size()) return;
    const size_t stage = o.stages_entered - 1;
    const ExpectedStage& e = EXPECTED[stage];
    if (e.end_cue == 0 || o.cue_at[stage] != 0) return;
    if (o.interrupts - o.entered_at[stage] < HOLD_INTERRUPTS) return;
    if (stage == 0 && player::camera_task_on == 1) return;
    player::music_sync = e.end_cue;
    o.cue_at[stage] = o.interrupts;
}

// The timer tasks in the player's order, then the cue script.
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

bool dac_holds(const std::array<uint8_t, 768>& palette) {
    pc::outb(pc::DAC_READ_INDEX, 0);
    for (const uint8_t component : palette) {
        if (pc::inb(pc::DAC_DATA) != component) return false;
    }
    return true;
}

TEST(DotScene, EveryStageRunsInOrderAndEndsOnItsCueOrItsMorph) {
    testing_host::ScriptedPc machine;
    testing_host::ScratchDirectory directory;
    const std::array<DotSet, 3> shapes = stand_in_shapes();
    directory.write_file("KELVORA.DAT",
                         std::string(reinterpret_cast<const char*>(shapes.data()), sizeof(shapes)));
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
    ASSERT_EQ(o.stages_entered, 13u);
    EXPECT_GT(o.entered_at[0], CUE_2_AT);
    // The flight ends 170 calls of 24 interrupts after cue 2, during stage 1.
    EXPECT_NEAR(double(o.flight_over_at - o.entered_at[0]), 169 * 24, 24);
    for (size_t k = 0; k < EXPECTED.size(); ++k) {
        const uint32_t length = o.entered_at[k + 1] - o.entered_at[k];
        if (EXPECTED[k].end_cue != 0) {
            // Ends with the first frame finished after its cue: within a frame
            // (14.3 interrupts) of it.
            EXPECT_GT(o.entered_at[k + 1], o.cue_at[k]) << "stage " << k + 1;
            EXPECT_LE(o.entered_at[k + 1] - o.cue_at[k], 16u) << "stage " << k + 1;
        } else {
            const uint32_t morph = 10u * EXPECTED[k].morph_length;
            EXPECT_GE(length, morph - 10) << "stage " << k + 1;
            EXPECT_LE(length, morph + 16) << "stage " << k + 1;
        }
    }
    EXPECT_EQ(o.stage_10_distance, 3158 - 700);

    EXPECT_EQ(player::rotation_task_on, 0);
    EXPECT_EQ(player::morph_running, 0);
    EXPECT_EQ(player::camera_task_on, 0);
    EXPECT_TRUE(dac_holds(data::DOT_PALETTE));
    // The tables hold the file's shapes, read in file order.
    for (int i = 0; i < scenes::DOT_COUNT; ++i) {
        ASSERT_EQ(scenes::morph_table_4[i].target_x, shapes[1][i].x);
        ASSERT_EQ(scenes::morph_table_5[i].target_z, shapes[2][i].z);
        ASSERT_EQ(int16_t(scenes::morph_table_1[i].delta_y + scenes::morph_table_1[i].target_y),
                  shapes[0][i].y);
    }
    // The last frame is on the screen and the back buffer is clear.
    int lit = 0;
    for (uint32_t offset = 0; offset < 64000; ++offset)
        lit += pc::read_video_8(uint16_t(offset)) != 0;
    EXPECT_GT(lit, 500);
    EXPECT_LT(lit, 3601);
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
