// Host time of the VGA's frame composition and of one palette fade step.
#include <benchmark/benchmark.h>

#include "pc/bios_video.h"
#include "pc/clock.h"
#include "pc/ports.h"
#include "pc/vga.h"
#include "pc/video_memory.h"
#include "shell/palette_effects.h"
#include "shell/video_toolkit.h"
#include "support/scripted_host.h"

namespace {

// Goal: at most 0.3 ms for one 320x400 frame.
void BM_ComposeUnchained400LineFrame(benchmark::State& state) {
    testing_host::ScriptedPc machine;
    shell::set_unchained_400_line_mode();
    for (uint32_t i = 0; i < 32000; ++i)
        pc::write_video_8(static_cast<uint16_t>(i), static_cast<uint8_t>(i * 7));
    for (auto _ : state) {
        const pc::Frame frame = pc::compose_vga_frame();
        benchmark::DoNotOptimize(frame.rgb.data());
    }
}
BENCHMARK(BM_ComposeUnchained400LineFrame)->Unit(benchmark::kMicrosecond);

void BM_ComposeMode0DhFrame(benchmark::State& state) {
    testing_host::ScriptedPc machine;
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_PLANAR_320X200);
    for (uint32_t i = 0; i < 8000; ++i)
        pc::write_video_8(static_cast<uint16_t>(i), static_cast<uint8_t>(i * 7));
    for (auto _ : state) {
        const pc::Frame frame = pc::compose_vga_frame();
        benchmark::DoNotOptimize(frame.rgb.data());
    }
}
BENCHMARK(BM_ComposeMode0DhFrame)->Unit(benchmark::kMicrosecond);

// Goal: at most 20 us for one step of a fade: 256 colours read back and
// written (2048 port accesses), not counting the retrace wait.
void BM_PaletteFadeStep(benchmark::State& state) {
    testing_host::ScriptedPc machine;
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_CHAINED_320X200);
    for (auto _ : state) {
        for (uint32_t c = 0; c < pc::DAC_COLOURS; ++c) {
            pc::outb(pc::DAC_READ_INDEX, static_cast<uint8_t>(c));
            const uint8_t r = pc::inb(pc::DAC_DATA);
            const uint8_t g = pc::inb(pc::DAC_DATA);
            const uint8_t b = pc::inb(pc::DAC_DATA);
            pc::outb(pc::DAC_WRITE_INDEX, static_cast<uint8_t>(c));
            pc::outb(pc::DAC_DATA, r ? r - 1 : 0);
            pc::outb(pc::DAC_DATA, g ? g - 1 : 0);
            pc::outb(pc::DAC_DATA, b ? b - 1 : 0);
        }
    }
}
BENCHMARK(BM_PaletteFadeStep)->Unit(benchmark::kMicrosecond);

// A whole effect of 65 frames, retrace polling included.
void BM_FlashAndFadeToBluePerFrame(benchmark::State& state) {
    testing_host::ScriptedPc machine;
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_CHAINED_320X200);
    for (auto _ : state) shell::flash_and_fade_to_blue();
    state.SetItemsProcessed(state.iterations() * 65);
}
BENCHMARK(BM_FlashAndFadeToBluePerFrame)->Unit(benchmark::kMillisecond);

}  // namespace
