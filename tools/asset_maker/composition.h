// The music: an original piece in A minor for four channels (drums, bass,
// chords, lead), tempo 125 at speed 6, whose sections follow the scenes, and
// the cue schedule that ties it to them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "module_file.h"

namespace asset_maker {

constexpr int SPEED = 6;             // ticks per row
constexpr int TICK_INTERRUPTS = 20;  // timer interrupts per tick at 50 ticks per second
constexpr int FIRST_TICK_INTERRUPT = 21;
constexpr double INTERRUPT_S = 1193.0 / 1193182.0;
constexpr double FRAME_S = 1.0 / 70.086;
constexpr double CUE_MARGIN_S = 1.0;
constexpr int SONG_ORDERS = 34;

// One cue: where the module carries it, when it is meant to come, and the
// smallest gap after the cue before it that the scenes need: fixed_frames
// display frames plus fixed_interrupts timer interrupts plus CUE_MARGIN_S.
struct CueMark {
    uint8_t cue;
    uint8_t order;
    uint8_t row;
    double intended_s;  // first write of the cue, from the start of playback
    int fixed_frames;
    int fixed_interrupts;
    const char* reason;

    double min_gap_s() const {
        return fixed_frames * FRAME_S + fixed_interrupts * INTERRUPT_S + CUE_MARGIN_S;
    }
};

constexpr int CUE_COUNT = 22;
extern const std::array<CueMark, CUE_COUNT> CUE_SCHEDULE;

// The whole module: instruments, patterns, order list, cues.
Module compose_module();

// Seconds from the start of playback to the first write of a cue on
// (order, row) of `module`, walking its rows with their pattern breaks.
double cue_time_s(const Module& module, int order, int row);

}  // namespace asset_maker
