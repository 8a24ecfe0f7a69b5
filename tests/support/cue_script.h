// Drives the music cue for scene tests without a module: an interrupt-8
// handler on the power-on timer (about 18.2 interrupts a second) that sets
// `player::music_sync` at chosen interrupt counts.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace testing_host {

struct CueChange {
    uint32_t interrupt;  // 1 for the first interrupt after start_cue_script
    uint8_t cue;
};

// Installs the handler with the changes in order of their interrupts. At
// interrupt give_up_interrupt it throws CueScriptOver, so that a scene that
// waits for a cue that never comes fails its test instead of hanging.
void start_cue_script(std::initializer_list<CueChange> changes, uint32_t give_up_interrupt);

// The virtual time at which change `index` was made; 0 while it is pending.
uint64_t cue_change_time_ns(uint32_t index);

struct CueScriptOver {};

}  // namespace testing_host
