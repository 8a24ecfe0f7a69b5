// What the player's tests share: a powered-on PC, a scratch directory that is
// the current directory, and a load of a built module as `run_demo` does it.
#pragma once

#include <gtest/gtest.h>

#include "player/card_driver.h"
#include "player/module_loader.h"
#include "player/player_state.h"
#include "player/timer_interrupt.h"
#include "support/module_builder.h"
#include "support/scratch_directory.h"
#include "support/scripted_host.h"

namespace player_testing {

// Puts the player's globals back to their program-start values, so that a
// table of cases can run one case after another in one process.
inline void reset_player_globals() {
    using namespace player;
    speed = 0;
    tick_countdown = 0;
    current_row = 0;
    next_order_position = 0;
    break_row = 0;
    song_length = 0;
    restart_position = 0;
    order_table.fill(0);
    channel_count = 4;
    volume_scale = 64;
    has_31_samples = 0;
    pattern_data.fill(0);
    pattern_pointer = 0;
    music_sync = 0;
    sample_dram_address.fill(0);
    sample_length.fill(0);
    sample_volume.fill(0);
    sample_finetune.fill(0);
    sample_loop_start.fill(0);
    sample_loop_length.fill(0);
    channels = {};
    tick_step = 0;
    tick_phase = 0;
    subtick = 0;
}

// init_gus, reset_song_position and load_module_file of the written module.
inline bool load(const testing_host::ScratchDirectory& directory,
                 const testing_host::ModuleBuilder& module) {
    reset_player_globals();
    module.write(directory);
    player::init_gus();
    player::reset_song_position();
    return player::load_module_file("KELVORA.MOD");
}

class PlayerTest : public ::testing::Test {
  protected:
    testing_host::ScriptedPc machine;
    testing_host::ScratchDirectory directory;
};

}  // namespace player_testing
