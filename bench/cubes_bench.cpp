// Host time of one frame's drawing in the cube and ball scenes, without the
// copy to video memory: each has to stay well under 0.3 ms.
#include <benchmark/benchmark.h>

#include "scenes/balls/ball_scene.h"
#include "scenes/cubes/cube_frame.h"
#include "scenes/cubes/cube_scene.h"
#include "scenes/dots/rotation.h"
#include "shell/sine_table.h"

namespace {

// All three cubes at their nearest, turned so that faces of every colour show.
void BM_CubeFrameAllFaces(benchmark::State& state) {
    shell::build_sine_table(0);
    scenes::face_count = 18;
    scenes::cube_distance = 650;
    uint16_t turn = 0;
    for (auto _ : state) {
        scenes::angle_x = static_cast<uint16_t>(4000 + 4 * (turn % 64));
        scenes::angle_y = 2400;
        scenes::angle_z = 1200;
        ++turn;
        scenes::rotate_cube_vertices();
        scenes::project_cube_vertices();
        scenes::draw_cube_faces();
        benchmark::DoNotOptimize(scenes::plane_images.data());
    }
}
BENCHMARK(BM_CubeFrameAllFaces)->Unit(benchmark::kMicrosecond);

void BM_BallFrame(benchmark::State& state) {
    scenes::build_ball_outline();
    for (auto _ : state) {
        scenes::draw_ball_image();
        benchmark::DoNotOptimize(scenes::plane_images.data());
    }
}
BENCHMARK(BM_BallFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
