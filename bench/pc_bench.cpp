// The emulated PC's own overhead: it must never be what limits a frame.
#include <benchmark/benchmark.h>

#include "pc/clock.h"
#include "pc/pic.h"
#include "pc/pit.h"
#include "pc/ports.h"
#include "support/scripted_host.h"

namespace {

// One port write and one port read with the timer running at 1000 Hz, so the
// interrupt check and the BIOS's handler are part of the figure.
void BM_PortAccess(benchmark::State& state) {
    testing_host::ScriptedPc machine;
    pc::outb(pc::PIT_MODE_PORT, 0x36);
    pc::outb(pc::PIT_CHANNEL_0_PORT, 0xA9);
    pc::outb(pc::PIT_CHANNEL_0_PORT, 0x04);
    for (auto _ : state) {
        pc::outb(0x3F0, 1);
        benchmark::DoNotOptimize(pc::inb(0x3F0));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2);
}
BENCHMARK(BM_PortAccess);

}  // namespace
