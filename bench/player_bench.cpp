// The player and the card together: one minute of virtual time of a busy
// 4-channel module. Goal: at most 100 ms of host time per minute.
#include <benchmark/benchmark.h>

#include "data/period_table.h"
#include "pc/clock.h"
#include "player/card_driver.h"
#include "player/module_loader.h"
#include "player/player_state.h"
#include "player/timer_interrupt.h"
#include "support/module_builder.h"
#include "support/scratch_directory.h"
#include "support/scripted_host.h"

namespace {

constexpr uint64_t ONE_MINUTE_NS = 60'000'000'000;

testing_host::ModuleBuilder busy_module() {
    testing_host::ModuleBuilder module;
    module.song({0, 1}, 2);
    for (uint16_t n = 1; n <= 4; ++n) module.sample(n, testing_host::words(4000, 48, 0, 100, 3800));
    const uint8_t effects[] = {0x0, 0x4, 0xA, 0x3, 0x0, 0x6, 0x1, 0x2};
    for (uint16_t pattern = 0; pattern < 2; ++pattern) {
        for (uint16_t row = 0; row < 64; ++row) {
            for (uint16_t k = 0; k < 4; ++k) {
                const bool note = (row + k) % 2 == 0;
                module.cell(pattern, row, k,
                            testing_host::Cell{
                                static_cast<uint16_t>(note ? 1 + k : 0),
                                note ? data::PERIOD_TABLE[0][(row + 7 * k) % 36] : uint16_t{0},
                                effects[(row + k) % 8], 0x23});
            }
        }
    }
    return module;
}

void BM_PlayOneMinute(benchmark::State& state) {
    testing_host::ScriptedPc machine;
    testing_host::ScratchDirectory directory;
    busy_module().write(directory);
    player::init_gus();
    player::reset_song_position();
    if (!player::load_module_file("KELVORA.MOD")) {
        state.SkipWithError("module did not load");
        return;
    }
    player::start_player();
    for (auto _ : state) {
        const uint64_t until = pc::now_ns() + ONE_MINUTE_NS;
        // The main flow idles in steps of 100 us; the interrupts do the work.
        while (pc::now_ns() < until) pc::spend(100'000);
    }
    player::stop_player();
    state.SetLabel("per minute of virtual time");
}
BENCHMARK(BM_PlayOneMinute)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
