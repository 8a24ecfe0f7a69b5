// The module's instruments, synthesised. Every sample is recorded at
// RECORDING_RATE_HZ, the rate at which the player plays note C-3 (period 214),
// so a tonal sample sounds its reference pitch at C-3.
#pragma once

#include <vector>

#include "module_file.h"

namespace asset_maker {

constexpr double RECORDING_RATE_HZ = 3579364.0 / 214.0;

// Sample numbers as the patterns name them.
enum SampleNumber : uint8_t {
    KICK = 1,
    SNARE,
    HAT,
    OPEN_HAT,
    CRASH,  // a crash cymbal with a kick under it
    BASS,
    PAD_MINOR,
    PAD_MAJOR,
    LEAD,
    PLUCK,
};

// Bytes of the pads' swell before their loop; an offset of PAD_ATTACK_BYTES
// (effect 9xx with xx = PAD_ATTACK_BYTES / 256) starts a pad at full level.
constexpr size_t PAD_ATTACK_BYTES = 8192;

// Pitch of note index 0 (C-1) as a MIDI note number, per tonal instrument.
constexpr int BASS_LOWEST_MIDI = 24;  // C1
constexpr int PAD_LOWEST_MIDI = 24;   // C1: the chord's root
constexpr int LEAD_LOWEST_MIDI = 48;  // C3, also for the pluck

// All instruments in sample-number order.
std::vector<Sample> make_instruments();

}  // namespace asset_maker
