/*
 * Samples one turn of the sine table into 256 column and row shifts, stored three times over so
 * that a frame can read 512 steps in a row from any start in the first turn.
 */
#include "scenes/tunnel/tunnel_dots.h"
#include "shell/sine_table.h"

namespace scenes {
namespace {
constexpr uint16_t ENTRIES_PER_STEP =
    shell::SINE_STEPS / TUNNEL_PATH_TURN;  // one turn in 256 steps
constexpr int32_t ROW_BYTES = 320;
}  // namespace

void build_tunnel_path() {
    for (uint16_t i = 0; i < TUNNEL_PATH_STEPS; ++i) {
        const shell::SineEntry entry = shell::sine_table[(i % TUNNEL_PATH_TURN) * ENTRIES_PER_STEP];
        // The shifts round down: a sine of -1 gives row -1, stored as -320.
        const TunnelPathStep step{static_cast<int16_t>(entry.cosine >> 12),
                                  ROW_BYTES * (entry.sine >> 9)};
        std::memcpy(tunnel_path + i * sizeof(TunnelPathStep), &step, sizeof step);
    }
    tunnel_path_position = 0;
}

}  // namespace scenes
