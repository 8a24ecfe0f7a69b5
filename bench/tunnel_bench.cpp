// One tunnel frame's host time: the offsets of 4096 dots, then their erase
// and plot through video memory. Goal: 0.1 ms or less.
#include <benchmark/benchmark.h>

#include "pc/bios_video.h"
#include "scenes/tunnel/tunnel_dots.h"
#include "shell/sine_table.h"
#include "support/scripted_host.h"

namespace {

void BM_TunnelFrame(benchmark::State& state) {
    testing_host::ScriptedPc machine;
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_CHAINED_320X200);
    shell::build_sine_table(1);
    scenes::build_tunnel_sets();
    scenes::build_tunnel_path();
    for (auto _ : state) {
        scenes::compute_tunnel_offsets();
        scenes::advance_tunnel_block();
        scenes::erase_tunnel_dots();
        scenes::plot_tunnel_dots();
    }
}
BENCHMARK(BM_TunnelFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
