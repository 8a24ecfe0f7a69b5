// The row and effect engine: turns the patterns into channel state one module
// tick at a time. The row tick decodes the note cells and runs the row-start
// effects; the later ticks of the row run the per-tick effects.
#pragma once

#include <array>
#include <cstdint>

namespace player {

// Effect numbers that the engine tests by name.
constexpr uint8_t TONE_PORTAMENTO_EFFECT = 0x3;
constexpr uint8_t TONE_PORTAMENTO_VOLUME_SLIDE_EFFECT = 0x5;
constexpr uint8_t FREQUENCY_UPDATE_EFFECT_MIN = 0x7;  // 7..F rewrite the frequency on the row tick
constexpr uint8_t SYNC_EFFECT = 0x8;                  // the music cue
constexpr uint8_t EXTENDED_EFFECT = 0xE;
constexpr uint8_t NOTE_CUT_EXTENDED = 0xC;
constexpr uint8_t NOTE_DELAY_EXTENDED = 0xD;

// Highest note index (B-3) of `PERIOD_TABLE`.
constexpr uint16_t LAST_NOTE = 35;

// One entry of the effect dispatch: the work of one effect on channel k.
using EffectHandler = void (*)(uint16_t channel);

// Row tick, effects 0..F and E0..EF; later ticks, the same.
extern const std::array<EffectHandler, 16> ROW_EFFECT_HANDLERS;
extern const std::array<EffectHandler, 16> ROW_EXTENDED_EFFECT_HANDLERS;
extern const std::array<EffectHandler, 16> TICK_EFFECT_HANDLERS;
extern const std::array<EffectHandler, 16> TICK_EXTENDED_EFFECT_HANDLERS;

// One module tick; the timer interrupt calls it on every carry of the tick
// phase. Sets `subtick` to 0, then starts a row or runs the later-tick effects.
void run_module_tick();

// The row tick: pattern change when due, then each channel's note cell.
void start_row();

// One later tick of the row: each channel's per-tick effect.
void run_tick_effects();

}  // namespace player
