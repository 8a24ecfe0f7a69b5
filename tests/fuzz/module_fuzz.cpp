// Any bytes as KELVORA.MOD: loaded as the sequence loads it, then played for
// a few seconds of virtual time through the engine, the card driver and the
// GF1.
#include <cstddef>
#include <cstdint>

#include "pc/clock.h"
#include "player/card_driver.h"
#include "player/module_loader.h"
#include "player/player_state.h"
#include "player/timer_interrupt.h"
#include "program_start.h"

namespace {
constexpr uint64_t STEP_NS = 1'000'000;
constexpr int PLAYED_STEPS = 2000;  // two seconds
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzing::InScratchDirectory in_scratch_directory;
    fuzzing::write_input_file("KELVORA.MOD", data, size);
    fuzzing::start_fresh_program();
    player::init_gus();
    player::reset_song_position();
    if (!player::load_module_file("KELVORA.MOD")) return 0;
    player::start_player();
    for (int step = 0; step < PLAYED_STEPS; ++step) pc::spend(STEP_NS);
    player::stop_player();
    return 0;
}
