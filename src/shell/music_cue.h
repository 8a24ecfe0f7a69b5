// Reading the music cue that the player's cue effect publishes.
#pragma once

#include <cstdint>

namespace shell {

// Polls the cue until it equals `wanted` exactly; a cue that jumps over it
// never ends the wait. No time limit.
void wait_for_sync(uint8_t wanted);
// The cue as it stands now.
uint8_t read_sync();
// Sets the cue to 0; the sequence never calls it.
void clear_sync();

}  // namespace shell
