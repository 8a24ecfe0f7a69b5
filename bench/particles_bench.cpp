// One frame of the particle scene's first stage (256 points): goal 0.2 ms of
// host time.
#include <benchmark/benchmark.h>

#include "pc/clock.h"
#include "scenes/particles/particle_frame.h"
#include "scenes/particles/particle_scene.h"
#include "shell/sine_table.h"
#include "shell/video_toolkit.h"
#include "support/scripted_host.h"

namespace {

void BM_ParticleStage1Frame(benchmark::State& state) {
    testing_host::ScriptedPc machine;
    shell::build_sine_table(1);
    shell::set_unchained_400_line_mode();
    scenes::init_particle_stage_1();
    // Read after the mode change and stage setup, so that any virtual time they take stays out of
    // the per-frame counter.
    const uint64_t start_ns = pc::now_ns();
    for (auto _ : state) {
        scenes::move_particles();
        scenes::compute_plot_entries();
        scenes::plot_particle_blobs();
    }
    // Emulated time per frame, separate from the host time the benchmark itself reports: 5,000,000
    // ns over 10 iterations becomes 5000 us, then 500 us a frame.
    state.counters["virtual_us_per_frame"] = static_cast<double>(pc::now_ns() - start_ns) / 1000.0 /
                                             static_cast<double>(state.iterations());
}
BENCHMARK(BM_ParticleStage1Frame)->Unit(benchmark::kMicrosecond);

}  // namespace
