// Mixing cost of the GF1: host time per active voice per output frame, with
// every voice looping a tone, its volume held or ramping one step a frame.
#include <benchmark/benchmark.h>

#include <cmath>

#include "pc/clock.h"
#include "pc/gf1.h"
#include "support/gf1_ports.h"
#include "support/scripted_host.h"

namespace {

constexpr uint32_t WAVE_ADDRESS = 0x1000;
constexpr uint32_t WAVE_LENGTH = 256;
constexpr uint64_t NS_PER_SECOND = 1'000'000'000;

void BM_Gf1MixAllVoices(benchmark::State& state) {
    const uint8_t voices = static_cast<uint8_t>(state.range(0));
    const bool ramping = state.range(1) != 0;
    testing_host::ScriptedPc machine;
    const testing_host::Gf1Ports card;
    card.start(static_cast<uint8_t>(0xC0 | (voices - 1)));
    for (uint32_t i = 0; i < WAVE_LENGTH + 2; ++i) {
        const double phase = 2 * M_PI * (i % WAVE_LENGTH) / WAVE_LENGTH;
        card.poke(WAVE_ADDRESS + i, static_cast<uint8_t>(std::lround(120 * std::sin(phase))));
    }
    for (uint8_t v = 0; v < voices; ++v) {
        card.select_voice(v);
        card.play(WAVE_ADDRESS, WAVE_ADDRESS, WAVE_ADDRESS + WAVE_LENGTH, true,
                  static_cast<uint16_t>(0x0100 + 0x51 * v), 0x8000, v & 15);
    }
    uint64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Every voice's volume ramps by one step a frame through the timed part.
        for (uint8_t v = 0; v < voices && ramping; ++v) {
            card.select_voice(v);
            card.write8(pc::GF1_REG_RAMP_CONTROL, pc::GF1_RAMP_STOPPED | pc::GF1_RAMP_STOP);
            card.write16(pc::GF1_REG_VOLUME, 0x8000);
            card.write8(pc::GF1_REG_RAMP_RATE, 0x01);
            card.write8(pc::GF1_REG_RAMP_START, 0x80);
            card.write8(pc::GF1_REG_RAMP_END, 0xF0);
            card.write8(pc::GF1_REG_RAMP_CONTROL, 0x00);
        }
        pc::gf1_flush_output();
        const uint64_t frames_before = machine.speaker.sample_frames;
        state.ResumeTiming();
        pc::spend(NS_PER_SECOND / 100);
        pc::gf1_flush_output();
        frames += machine.speaker.sample_frames - frames_before;
    }
    // Inverted rate: seconds per unit; units of 1e-9 voice frames give ns.
    state.counters["ns_per_voice_frame"] =
        benchmark::Counter(static_cast<double>(frames) * voices / 1e9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Gf1MixAllVoices)->ArgsProduct({{14, 20, 32}, {0, 1}})->ArgNames({"voices", "ramping"});

}  // namespace
