// The whole presentation headless on the generated assets: how many times
// faster than real time the emulation runs (counter "realtime_factor").
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "capture_runner/capture.h"

namespace {

void BM_WholeRunHeadless(benchmark::State& state) {
    if (::chdir(KELVORA_ASSET_DIR) != 0) {
        state.SkipWithError("no asset folder");
        return;
    }
    double virtual_seconds = 0;
    for (auto _ : state) {
        capture::CaptureOptions options;
        const capture::CaptureResult result = capture::run_capture(options);
        virtual_seconds += static_cast<double>(result.end_time_ns) / 1e9;
    }
    state.counters["realtime_factor"] =
        benchmark::Counter(virtual_seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WholeRunHeadless)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
