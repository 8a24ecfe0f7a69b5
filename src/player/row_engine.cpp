#include "player/row_engine.h"

#include <algorithm>

#include "data/period_table.h"
#include "player/card_driver.h"
#include "player/player_state.h"
#include "player/timer_interrupt.h"

namespace player {
namespace {

constexpr uint8_t MAX_VOLUME = 63;
constexpr uint8_t BREAK_PARAMETER_LIMIT = 0x63;
constexpr uint16_t LAST_ROW = ROWS_PER_PATTERN - 1;
constexpr uint8_t FINETUNE_MASK = 0x0F;
constexpr uint8_t LAST_SPEED = 0x1F;

// The four bytes of a note cell, decoded.
struct NoteCell {
    uint16_t sample = 0;
    uint16_t period = 0;
    uint8_t effect = 0;
    uint8_t parameter = 0;
};

// A cell that would lie past the end of `pattern_data` reads as empty.
NoteCell read_note_cell(uint32_t position) {
    NoteCell cell;
    if (position > PATTERN_DATA_BYTES - NOTE_CELL_BYTES) return cell;
    const uint8_t* bytes = &pattern_data[position];
    cell.sample = static_cast<uint16_t>((bytes[0] & 0xF0) + (bytes[2] >> 4));
    cell.period = static_cast<uint16_t>((bytes[0] & 0x0F) << 8 | bytes[1]);
    cell.effect = bytes[2] & 0x0F;
    cell.parameter = bytes[3];
    return cell;
}

uint16_t frequency_of(uint16_t period) {
    return period < FREQUENCY_TABLE_SIZE ? frequency_table[period] : 0;
}

// Periods above the table's C-1 are nearest to C-1.
uint16_t note_of(uint16_t period) {
    return period < data::PERIOD_TO_NOTE_SIZE ? data::PERIOD_TO_NOTE[period] : 0;
}

const std::array<uint16_t, data::NOTE_COUNT>& period_row(const ChannelState& channel) {
    return data::PERIOD_TABLE[channel.finetune_row & FINETUNE_MASK];
}
uint16_t lowest_period(const ChannelState& channel) { return period_row(channel)[LAST_NOTE]; }
uint16_t highest_period(const ChannelState& channel) { return period_row(channel)[0]; }

uint8_t high_nibble(uint8_t parameter) { return parameter >> 4; }
uint8_t low_nibble(uint8_t parameter) { return parameter & 0x0F; }

void slide_period_up(ChannelState& channel, uint16_t amount) {
    const int lowered = static_cast<int>(channel.period) - amount;
    channel.period = static_cast<uint16_t>(std::max<int>(lowered, lowest_period(channel)));
}

void slide_period_down(ChannelState& channel, uint16_t amount) {
    const int raised = static_cast<int>(channel.period) + amount;
    channel.period = static_cast<uint16_t>(std::min<int>(raised, highest_period(channel)));
}

void add_volume(ChannelState& channel, int change) {
    channel.volume = static_cast<uint16_t>(std::clamp<int>(channel.volume + change, 0, MAX_VOLUME));
}

void tone_portamento_step(ChannelState& channel, uint8_t step) {
    if (channel.period < channel.target_period) {
        channel.period =
            static_cast<uint16_t>(std::min<int>(channel.period + step, channel.target_period));
    } else if (channel.period > channel.target_period) {
        channel.period =
            static_cast<uint16_t>(std::max<int>(channel.period - step, channel.target_period));
    }
    channel.frequency = frequency_of(channel.period);
}

void vibrato_step(ChannelState& channel, uint8_t speed_value, uint8_t depth) {
    channel.vibrato_position = static_cast<uint8_t>(channel.vibrato_position + 4 * speed_value);
    const uint16_t sine = data::VIBRATO_SINE[(channel.vibrato_position / 4) % 32];
    const auto delta = static_cast<uint16_t>(sine * depth / 128);
    // 16-bit arithmetic: a period that goes below 0 wraps and is then limited
    // to the row's C-1.
    uint16_t period = channel.vibrato_position < 128
                          ? static_cast<uint16_t>(channel.period - delta)
                          : static_cast<uint16_t>(channel.period + delta);
    period = std::clamp(period, lowest_period(channel), highest_period(channel));
    channel.frequency = frequency_of(period);
}

void start_channel_note(ChannelState& channel) {
    channel.trigger = TRIGGER_NOTE_START;
    channel.vibrato_position = 0;
    channel.period = channel.target_period;
    channel.frequency = frequency_of(channel.period);
}

void nothing(uint16_t) {}

// Row tick, 0..F.

// 0xy arpeggio: the base note and the notes x and y above it (000 included).
void row_arpeggio(uint16_t k) {
    ChannelState& channel = channels[k];
    const auto& row = period_row(channel);
    const uint16_t note = note_of(channel.period);
    const uint8_t parameter = channel.command.parameter;
    channel.arpeggio_periods[0] = row[note];
    channel.arpeggio_periods[1] = row[std::min<uint16_t>(note + high_nibble(parameter), LAST_NOTE)];
    channel.arpeggio_periods[2] = row[std::min<uint16_t>(note + low_nibble(parameter), LAST_NOTE)];
}

// 3xx tone portamento: 300 takes the remembered speed.
void row_tone_portamento(uint16_t k) {
    ChannelState& channel = channels[k];
    uint8_t step = channel.command.parameter;
    if (step == 0) step = channel.porta_speed;
    channel.porta_speed = step;
    channel.command.parameter = step;
}

// 4xy vibrato: a zero digit takes the remembered speed or depth.
void row_vibrato(uint16_t k) {
    ChannelState& channel = channels[k];
    uint8_t speed_value = high_nibble(channel.command.parameter);
    uint8_t depth = low_nibble(channel.command.parameter);
    if (speed_value == 0) speed_value = channel.vibrato_speed / 16;
    if (depth == 0) depth = channel.vibrato_depth;
    channel.vibrato_depth = depth;
    channel.vibrato_speed = static_cast<uint8_t>(speed_value * 16);
    channel.command.parameter = static_cast<uint8_t>(speed_value * 16 + depth);
}

// 9xx sample offset, kept below the sample's end (16-bit: an end of 0 gives FFFFh).
void row_sample_offset(uint16_t k) {
    ChannelState& channel = channels[k];
    channel.sample_offset = static_cast<uint16_t>(channel.command.parameter * 256);
    if (channel.sample_offset >= channel.sample_end) {
        channel.sample_offset = static_cast<uint16_t>(channel.sample_end - 1);
    }
}

// Bxx position jump.
void row_position_jump(uint16_t k) {
    current_row = LAST_ROW;
    next_order_position = channels[k].command.parameter;
}

// Cxx set volume.
void row_set_volume(uint16_t k) {
    channels[k].volume = std::min<uint16_t>(channels[k].command.parameter, MAX_VOLUME);
}

// Dxy pattern break to row 10x + y. Rows past the pattern's last (D5E, D5F)
// start the next pattern at its first row.
void row_pattern_break(uint16_t k) {
    current_row = LAST_ROW;
    const uint8_t parameter = std::min(channels[k].command.parameter, BREAK_PARAMETER_LIMIT);
    const auto row = static_cast<uint16_t>(10 * high_nibble(parameter) + low_nibble(parameter));
    break_row = row > LAST_ROW ? 0 : row;
}

void row_extended(uint16_t k) {
    ROW_EXTENDED_EFFECT_HANDLERS[high_nibble(channels[k].command.parameter)](k);
}

// Fxx: 01h..1Fh ticks per row from this row on; 20h..FFh ticks per second.
void row_speed_or_tempo(uint16_t k) {
    const uint8_t parameter = channels[k].command.parameter;
    if (parameter == 0) return;
    if (parameter <= LAST_SPEED) {
        speed = parameter;
        tick_countdown = parameter;
        return;
    }
    tick_step = tick_step_for_rate(2u * parameter / 5);
}

// Row tick, E0..EF.

// E1x fine portamento up; the pitch follows at the next frequency update.
void row_fine_portamento_up(uint16_t k) {
    slide_period_up(channels[k], low_nibble(channels[k].command.parameter));
}

// E2x fine portamento down.
void row_fine_portamento_down(uint16_t k) {
    slide_period_down(channels[k], low_nibble(channels[k].command.parameter));
}

// EAx fine volume up, EBx fine volume down.
void row_fine_volume_up(uint16_t k) {
    add_volume(channels[k], low_nibble(channels[k].command.parameter));
}
void row_fine_volume_down(uint16_t k) {
    add_volume(channels[k], -low_nibble(channels[k].command.parameter));
}

// Later ticks, 0..F.

void tick_arpeggio(uint16_t k) {
    ChannelState& channel = channels[k];
    channel.frequency = frequency_of(channel.arpeggio_periods[channel.arpeggio_step]);
}

// 1xx portamento up.
void tick_portamento_up(uint16_t k) {
    ChannelState& channel = channels[k];
    slide_period_up(channel, channel.command.parameter);
    channel.frequency = frequency_of(channel.period);
}

// 2xx portamento down.
void tick_portamento_down(uint16_t k) {
    ChannelState& channel = channels[k];
    slide_period_down(channel, channel.command.parameter);
    channel.frequency = frequency_of(channel.period);
}

// 3xx tone portamento.
void tick_tone_portamento(uint16_t k) {
    tone_portamento_step(channels[k], channels[k].command.parameter);
}

// 4xy vibrato.
void tick_vibrato(uint16_t k) {
    ChannelState& channel = channels[k];
    vibrato_step(channel, high_nibble(channel.command.parameter),
                 low_nibble(channel.command.parameter));
}

void slide_volume(ChannelState& channel) {
    add_volume(channel,
               high_nibble(channel.command.parameter) - low_nibble(channel.command.parameter));
}

// 5xy tone portamento with the remembered speed and volume slide.
void tick_tone_portamento_volume_slide(uint16_t k) {
    ChannelState& channel = channels[k];
    slide_volume(channel);
    tone_portamento_step(channel, channel.porta_speed);
}

// 6xy vibrato with the remembered speed and depth and volume slide.
void tick_vibrato_volume_slide(uint16_t k) {
    ChannelState& channel = channels[k];
    slide_volume(channel);
    vibrato_step(channel, channel.vibrato_speed / 16, channel.vibrato_depth);
}

// 8xx the music cue.
void tick_sync(uint16_t k) { music_sync = channels[k].command.parameter; }

// Axy volume slide: up by x, or down by y when x is 0.
void tick_volume_slide(uint16_t k) {
    ChannelState& channel = channels[k];
    const uint8_t up = high_nibble(channel.command.parameter);
    add_volume(channel, up != 0 ? up : -low_nibble(channel.command.parameter));
}

void tick_extended(uint16_t k) {
    TICK_EXTENDED_EFFECT_HANDLERS[high_nibble(channels[k].command.parameter)](k);
}

// Later ticks, E0..EF.

// E8x pan.
void tick_pan(uint16_t k) { set_voice_pan(k, low_nibble(channels[k].command.parameter)); }

// E9x retrigger every x ticks.
void tick_retrigger(uint16_t k) {
    ChannelState& channel = channels[k];
    if (channel.row_tick != low_nibble(channel.command.parameter)) return;
    channel.row_tick = 0;
    channel.trigger = TRIGGER_NOTE_START;
}

// ECx note cut on tick x; the volume stays.
void tick_note_cut(uint16_t k) {
    ChannelState& channel = channels[k];
    if (channel.row_tick != low_nibble(channel.command.parameter)) return;
    channel.period = 0;
    channel.frequency = 0;
}

// EDx note delay: the row's note starts on tick x.
void tick_note_delay(uint16_t k) {
    ChannelState& channel = channels[k];
    if (channel.row_tick != low_nibble(channel.command.parameter)) return;
    start_channel_note(channel);
}

bool is_extended(const NoteCell& cell, uint8_t sub_effect) {
    return cell.effect == EXTENDED_EFFECT && high_nibble(cell.parameter) == sub_effect;
}

// Names sample s (1..31) on the channel. Numbers above 31 name nothing.
void take_sample(ChannelState& channel, uint16_t s) {
    const uint16_t i = s - 1;
    channel.previous_sample = channel.sample_number;
    channel.sample_number = s;
    channel.volume = std::min<uint16_t>(sample_volume[i], MAX_VOLUME);
    channel.trigger = TRIGGER_SAMPLE_CHANGE;
    channel.sample_address = sample_dram_address[i];
    channel.finetune_row = sample_finetune[i] & FINETUNE_MASK;
    channel.voice_mode = VOICE_MODE_ONE_SHOT;
    channel.sample_end = sample_length[i];
    channel.loop_start = sample_loop_start[i];
    channel.loop_length = sample_loop_length[i];
    if (channel.loop_length > 2) {
        channel.voice_mode = VOICE_MODE_LOOP;
        const uint32_t loop_end = uint32_t{channel.loop_start} + channel.loop_length;
        if (loop_end <= channel.sample_end) channel.sample_end = static_cast<uint16_t>(loop_end);
    }
}

// Order positions past the song, or past the order table, go on at the
// restart position (when below RESTART_LIMIT) or at 0.
void change_pattern() {
    if (next_order_position >= song_length || next_order_position >= ORDER_POSITIONS) {
        next_order_position = restart_position < RESTART_LIMIT ? restart_position : 0;
    }
    const uint32_t pattern = order_table[next_order_position];
    const uint32_t row_bytes = uint32_t{NOTE_CELL_BYTES} * channel_count;
    pattern_pointer = pattern * ROWS_PER_PATTERN * row_bytes + uint32_t{break_row} * row_bytes;
    current_row = break_row;
    break_row = 0;
    ++next_order_position;
}

void start_channel_row(uint16_t k, const NoteCell& cell) {
    ChannelState& channel = channels[k];
    channel.volume_before = channel.volume;
    if (cell.sample != 0 && cell.sample <= SAMPLE_COUNT) take_sample(channel, cell.sample);
    if (cell.period != 0) {
        channel.target_period = period_row(channel)[note_of(cell.period)];
        if (cell.effect == TONE_PORTAMENTO_EFFECT ||
            cell.effect == TONE_PORTAMENTO_VOLUME_SLIDE_EFFECT) {
            // The note is only the portamento's goal.
        } else if (is_extended(cell, NOTE_DELAY_EXTENDED)) {
            channel.trigger = TRIGGER_NONE;
        } else {
            start_channel_note(channel);
        }
    }
    channel.arpeggio_step = 0;
    channel.command = EffectCommand{cell.effect, cell.parameter};
    if (cell.effect >= FREQUENCY_UPDATE_EFFECT_MIN && !is_extended(cell, NOTE_CUT_EXTENDED) &&
        !is_extended(cell, NOTE_DELAY_EXTENDED)) {
        channel.frequency = frequency_of(channel.period);
    }
    ROW_EFFECT_HANDLERS[cell.effect](k);
    channel.row_tick = 0;
}

}  // namespace

const std::array<EffectHandler, 16> ROW_EFFECT_HANDLERS{
    row_arpeggio,   nothing,           nothing,      row_tone_portamento,
    row_vibrato,    nothing,           nothing,      nothing,
    nothing,        row_sample_offset, nothing,      row_position_jump,
    row_set_volume, row_pattern_break, row_extended, row_speed_or_tempo,
};

const std::array<EffectHandler, 16> ROW_EXTENDED_EFFECT_HANDLERS{
    nothing,
    row_fine_portamento_up,
    row_fine_portamento_down,
    nothing,
    nothing,
    nothing,
    nothing,
    nothing,
    nothing,
    nothing,
    row_fine_volume_up,
    row_fine_volume_down,
    nothing,
    nothing,
    nothing,
    nothing,
};

const std::array<EffectHandler, 16> TICK_EFFECT_HANDLERS{
    tick_arpeggio,
    tick_portamento_up,
    tick_portamento_down,
    tick_tone_portamento,
    tick_vibrato,
    tick_tone_portamento_volume_slide,
    tick_vibrato_volume_slide,
    nothing,
    tick_sync,
    nothing,
    tick_volume_slide,
    nothing,
    nothing,
    nothing,
    tick_extended,
    nothing,
};

const std::array<EffectHandler, 16> TICK_EXTENDED_EFFECT_HANDLERS{
    nothing,  nothing,        nothing, nothing, nothing,       nothing,         nothing, nothing,
    tick_pan, tick_retrigger, nothing, nothing, tick_note_cut, tick_note_delay, nothing, nothing,
};

void run_module_tick() {
    subtick = 0;
    --tick_countdown;
    if (tick_countdown == 0) {
        start_row();
    } else {
        run_tick_effects();
    }
}

void start_row() {
    tick_countdown = speed;
    if (current_row >= ROWS_PER_PATTERN) change_pattern();
    for (uint16_t k = 0; k < channel_count; ++k) {
        start_channel_row(k, read_note_cell(pattern_pointer + uint32_t{NOTE_CELL_BYTES} * k));
    }
    ++current_row;
    pattern_pointer += uint32_t{NOTE_CELL_BYTES} * channel_count;
}

void run_tick_effects() {
    for (uint16_t k = 0; k < channel_count; ++k) {
        ChannelState& channel = channels[k];
        channel.volume_before = channel.volume;
        ++channel.row_tick;
        channel.arpeggio_step = static_cast<uint16_t>((channel.arpeggio_step + 1) % 3);
        if (channel.command.effect == 0 && channel.command.parameter == 0) continue;
        TICK_EFFECT_HANDLERS[channel.command.effect](k);
    }
}

}  // namespace player
