// The shared sine and cosine table: one turn in 4096 steps, Q15, built from
// the carried quarter-wave table at the start of each scene that needs it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace shell {

// One step of the turn. The scenes read the table by byte position too: the
// sine of entry i is the word at byte 4i, its cosine the word at 4i + 2.
struct SineEntry {
    int16_t sine;    // Q15; amplitude SINE_AMPLITUDE (full) or REDUCED_SINE_AMPLITUDE
    int16_t cosine;  // Q15; amplitude SINE_AMPLITUDE in both variants
};
static_assert(sizeof(SineEntry) == 4);
static_assert(offsetof(SineEntry, cosine) == 2);

constexpr uint16_t SINE_STEPS = 4096;         // entries per turn
constexpr uint16_t ANGLE_FULL_TURN = 0x4000;  // byte positions per turn (4 per entry)
constexpr int16_t SINE_AMPLITUDE = 32767;
constexpr int16_t REDUCED_SINE_AMPLITUDE = 28671;  // 6FFFh

// Entry i belongs to the angle i * 2pi / 4096. Undefined (zero) until the
// first build; only the main flow writes it.
extern std::array<SineEntry, SINE_STEPS> sine_table;
static_assert(sizeof(sine_table) == 16384);

// Called at the start of the dot, particle, cube and tunnel scenes: overwrites
// all 4096 entries from data::QUARTER_WAVE_TABLE. A selector of 0 builds the
// full variant (sine amplitude 32767), any other value the reduced one (28671).
void build_sine_table(uint16_t variant_selector);

}  // namespace shell
