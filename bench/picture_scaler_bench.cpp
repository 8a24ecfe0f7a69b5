// The window's share of each shown frame: a changed 320x200 or 320x400
// picture scaled into a 960x720 window. At 70 frames a second this is most of
// what the host spends on the picture.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "host/picture_scaler.h"

namespace {

void BM_ScaleWholePicture(benchmark::State& state) {
    const int height = static_cast<int>(state.range(0));
    std::vector<uint8_t> picture(size_t{320} * size_t(height) * 3);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint32_t> window(size_t{960} * 720);
    host::PictureScaler scaler;
    for (auto _ : state) {
        scaler.scale(picture, 320, height, window.data(), 960, 960, 720, host::PixelLayout{});
        benchmark::DoNotOptimize(window.data());
    }
}
BENCHMARK(BM_ScaleWholePicture)->Arg(200)->Arg(400);

}  // namespace
