#include "shell/music_cue.h"

#include "pc/clock.h"
#include "player/player_state.h"

namespace shell {

void wait_for_sync(uint8_t wanted) {
    // The timer interrupt changes the byte while this loop runs: each turn
    // reads it anew (the poll step is where the interrupt comes in).
    while (player::music_sync != wanted) pc::poll_step();
}

uint8_t read_sync() {
    const uint8_t cue = player::music_sync;
    pc::poll_step();
    return cue;
}

void clear_sync() { player::music_sync = 0; }

}  // namespace shell
