// Waiting for, reading and clearing the music cue while an interrupt changes
// it, as the player's timer interrupt does during the run.
#include "shell/music_cue.h"

#include <gtest/gtest.h>

#include "pc/clock.h"
#include "player/player_state.h"
#include "support/cue_script.h"
#include "support/scripted_host.h"

namespace {

using testing_host::cue_change_time_ns;
using testing_host::CueScriptOver;
using testing_host::start_cue_script;

// A wait returns within this of the interrupt that set its cue.
constexpr uint64_t RETURN_WITHIN_NS = 100'000;

class MusicCue : public ::testing::Test {
  protected:
    testing_host::ScriptedPc machine;
};

TEST_F(MusicCue, WaitReturnsOnlyWhenTheCueEqualsTheWantedValue) {
    player::music_sync = 0;
    start_cue_script({{1, 4}, {3, 6}, {6, 5}, {8, 7}}, 20);
    shell::wait_for_sync(5);
    ASSERT_NE(cue_change_time_ns(2), 0u) << "returned before the cue became 5";
    EXPECT_EQ(cue_change_time_ns(3), 0u);
    EXPECT_LE(pc::now_ns() - cue_change_time_ns(2), RETURN_WITHIN_NS);
    EXPECT_EQ(player::music_sync, 5);
}

TEST_F(MusicCue, WaitForACueAlreadyPassedNeverReturns) {
    player::music_sync = 0;
    start_cue_script({{1, 4}, {3, 6}}, 30);
    EXPECT_THROW(shell::wait_for_sync(5), CueScriptOver);
}

TEST_F(MusicCue, WaitForTheCurrentCueReturnsAtOnce) {
    player::music_sync = 9;
    start_cue_script({{1, 10}}, 20);
    const uint64_t before_ns = pc::now_ns();
    shell::wait_for_sync(9);
    EXPECT_LE(pc::now_ns() - before_ns, RETURN_WITHIN_NS);
    EXPECT_EQ(cue_change_time_ns(0), 0u);
}

TEST_F(MusicCue, ReadGivesTheCueAsItStandsAndClearMakesItZeroUntilTheNext) {
    player::music_sync = 0;
    start_cue_script({{2, 3}, {4, 8}}, 20);
    shell::wait_for_sync(3);
    EXPECT_EQ(shell::read_sync(), 3);
    EXPECT_EQ(shell::read_sync(), 3);
    shell::clear_sync();
    EXPECT_EQ(shell::read_sync(), 0);
    EXPECT_EQ(shell::read_sync(), 0);
    // Each read fetches the byte anew: the interrupt's next cue shows.
    while (cue_change_time_ns(1) == 0) ASSERT_EQ(shell::read_sync(), 0);
    EXPECT_EQ(shell::read_sync(), 8);
}

}  // namespace
