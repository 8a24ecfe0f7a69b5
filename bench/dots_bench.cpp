// One frame of the dot scene's pipeline for 3600 dots: interpolate, rotate,
// project and plot, present. Goal: 0.5 ms host time.
#include <benchmark/benchmark.h>

#include <cmath>

#include "pc/bios_video.h"
#include "pc/clock.h"
#include "pc/vga.h"
#include "scenes/dots/dot_sets.h"
#include "scenes/dots/frame_pipeline.h"
#include "scenes/dots/rotation.h"
#include "shell/sine_table.h"
#include "support/scripted_host.h"

namespace {

// A morph from a sphere to the curved grid, halfway through.
void set_up_morph() {
    shell::build_sine_table(0);
    for (int i = 0; i < scenes::DOT_COUNT; ++i) {
        const double t = i / double(scenes::DOT_COUNT);
        const double a = 2 * M_PI * 61 * t, b = std::acos(1 - 2 * t);
        scenes::first_file_set[i] =
            scenes::Point3{int16_t(1800 * std::sin(b) * std::cos(a)),
                           int16_t(1800 * std::sin(b) * std::sin(a)), int16_t(1800 * std::cos(b))};
    }
    scenes::build_curved_grid_set(shell::big_buffer_4, scenes::CURVED_GRID_SET_OFFSET);
    scenes::build_morph_table(scenes::first_file_set, scenes::curved_grid_set,
                              scenes::morph_table_1);
    scenes::current_morph_table = &scenes::morph_table_1;
    scenes::morph_length = 160;
    scenes::morph_remaining = 80;
    scenes::camera_distance = 4000;
}

void draw_frame() {
    scenes::interpolate_morph();
    scenes::rotate_work_dots();
    scenes::project_and_plot_dots();
    scenes::present_back_buffer();
    scenes::angle_y = static_cast<uint16_t>((scenes::angle_y + 30) % shell::ANGLE_FULL_TURN);
}

// On the emulated PC the arithmetic takes no virtual time, so each present
// would poll port 3DAh through almost a whole frame. Here virtual time moves
// on to just before the next retrace first, as if the frame's work had filled
// it; the retrace wait then polls for a few microseconds only.
void BM_DotFrame(benchmark::State& state) {
    testing_host::ScriptedPc machine;
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_CHAINED_320X200);
    set_up_morph();
    constexpr uint64_t LEAD_NS = 20'000;
    for (auto _ : state) {
        const uint64_t retrace_ns = pc::vga_retrace_start_ns(pc::vga_frame_count());
        if (retrace_ns > pc::now_ns() + LEAD_NS) pc::spend(retrace_ns - LEAD_NS - pc::now_ns());
        draw_frame();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * scenes::DOT_COUNT);
}
BENCHMARK(BM_DotFrame)->Unit(benchmark::kMillisecond);

// The same frame with the whole retrace wait polled, as in a run.
void BM_DotFrameWithFullRetraceWait(benchmark::State& state) {
    testing_host::ScriptedPc machine;
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_CHAINED_320X200);
    set_up_morph();
    for (auto _ : state) draw_frame();
}
BENCHMARK(BM_DotFrameWithFullRetraceWait)->Unit(benchmark::kMillisecond);

// The same frame without the present: the arithmetic alone.
void BM_DotFrameArithmetic(benchmark::State& state) {
    set_up_morph();
    for (auto _ : state) {
        scenes::interpolate_morph();
        scenes::rotate_work_dots();
        scenes::project_and_plot_dots();
        benchmark::DoNotOptimize(scenes::back_buffer.data());
        scenes::angle_y = static_cast<uint16_t>((scenes::angle_y + 30) % shell::ANGLE_FULL_TURN);
    }
}
BENCHMARK(BM_DotFrameArithmetic)->Unit(benchmark::kMillisecond);

}  // namespace
