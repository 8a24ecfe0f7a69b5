/*
 * Drives the UltraSound's voices through its register ports. `init_gus` builds the period table
 * and brings the card out of reset; after that, two phases walk the channel records for each tick.
 * `ramp_down_voices` fades the voices that are about to jump, and `update_voices` then moves them,
 * sets volume and frequency, and starts the new notes. The fade leaves `volume_before` at 0, so
 * the second phase ramps up from the quietest volume. Voice registers belong to the voice last
 * chosen with `select_voice`; both phases select first, and their helpers rely on that selection.
 */
#include "player/card_driver.h"

#include <algorithm>

#include "data/card_tables.h"
#include "pc/ports.h"
#include "player/player_state.h"

namespace player {
namespace {

// 20 voices give C0h + 19 = D3h.
constexpr uint8_t ACTIVE_VOICES_VALUE = 0xC0 + ACTIVE_VOICES - 1;
constexpr uint16_t DELAY_READS = 6;
constexpr uint32_t CARD_ADDRESS_MASK = 0xFFFFFF;
// The note's sample rate in hertz is this clock over the period.
constexpr uint32_t PERIOD_CLOCK_HZ = 3579364;
// The frequency control value is the rate over 30.30 (in hundredths).
constexpr uint32_t RATE_PER_FREQUENCY_STEP_x100 = 3030;

uint16_t port(uint16_t offset) { return static_cast<uint16_t>(gus_base_port + offset); }

uint16_t volume_word(uint16_t volume) { return data::GUS_VOLUME_TABLE[volume_index(volume)]; }

// Moves the voice's volume from word `from` to word `to` with the card's own
// ramp; ramp control must already be stopped.
void ramp_volume(uint16_t from, uint16_t to) {
    // Start takes the lower bound and end the upper one, whichever way the volume moves; only the
    // control value gives the direction. Equal words take the second branch with a range of no
    // width.
    if (from < to) {
        write_register_16(REG_RAMP_START, from);
        write_register_16(REG_RAMP_END, to);
        write_register_8(REG_RAMP_CONTROL, RAMP_UP);
    } else {
        write_register_16(REG_RAMP_START, to);
        write_register_16(REG_RAMP_END, from);
        write_register_8(REG_RAMP_CONTROL, RAMP_DOWN);
    }
}

uint32_t card_address(const ChannelState& channel, uint16_t offset) {
    return (channel.sample_address + offset) & CARD_ADDRESS_MASK;
}

// The low 16 bits of the selected voice's current address.
uint16_t read_current_address_low16() {
    // Undoes the split made by `write_address`: high 246h and low 8A00h give 12300h + 45h, cut to
    // 2345h. The caller only needs a 16-bit distance, so the upper bits can go.
    const uint16_t high = read_register_16(REG_CURRENT_ADDRESS_HIGH + REG_READ);
    const uint16_t low = read_register_16(REG_CURRENT_ADDRESS_LOW + REG_READ);
    return static_cast<uint16_t>((high << 7) | ((low >> 9) & 0x7F));
}

// Must agree with the cases in which `update_voices` writes a new current address, since a voice
// moved at full volume would click. Naming the sample that already plays is not a jump.
bool ramps_down(const ChannelState& channel) {
    switch (channel.trigger) {
        case TRIGGER_NOTE_START:
            return true;
        case TRIGGER_SAMPLE_CHANGE:
            return channel.sample_number != channel.previous_sample;
        default:
            return channel.sample_offset != 0;
    }
}

// A sample change without a note: the voice goes on at the same distance
// from the start, now in the new sample.
void change_sample_in_flight(ChannelState& channel) {
    // Read before the writes below replace the address with the new one.
    const uint16_t address_now = read_current_address_low16();
    uint16_t position = 0;
    if (channel.previous_sample != 0 && channel.previous_sample <= SAMPLE_COUNT) {
        const auto old_start =
            static_cast<uint16_t>(sample_dram_address[channel.previous_sample - 1u]);
        // The 16-bit subtraction stays right across a 64 KB boundary: a start ending in FFF0h and
        // an address ending in 0010h give 20h. Sample numbers count from 1, and with no valid
        // previous sample the position stays 0.
        position = static_cast<uint16_t>(address_now - old_start);
    }
    // An empty new sample has no last byte to stop at: it is placed at its start.
    if (position >= channel.sample_end) {
        position = channel.sample_end == 0 ? 0 : static_cast<uint16_t>(channel.sample_end - 1);
    }
    // An offset already set for this tick wins over the carried position.
    if (channel.sample_offset == 0) channel.sample_offset = position;
    write_address(REG_CURRENT_ADDRESS_HIGH, card_address(channel, channel.sample_offset));
    card_delay();
    write_address(REG_END_HIGH, card_address(channel, channel.sample_end));
    write_address(REG_LOOP_START_HIGH, card_address(channel, channel.loop_start));
    write_register_8(REG_VOICE_CONTROL, static_cast<uint8_t>(channel.voice_mode));
    card_delay();
}

// Leaves the voice stopped at its new address; `update_voices` starts it in its last loop, once
// volume and frequency are set.
void start_note(ChannelState& channel) {
    write_register_8(REG_VOICE_CONTROL, VOICE_STOP);
    card_delay();
    write_address(REG_CURRENT_ADDRESS_HIGH, card_address(channel, channel.sample_offset));
    card_delay();
    // With the same sample, the end and loop registers still hold the right addresses.
    if (channel.sample_number != channel.previous_sample) {
        write_address(REG_END_HIGH, card_address(channel, channel.sample_end));
        write_address(REG_LOOP_START_HIGH, card_address(channel, channel.loop_start));
        write_register_8(REG_VOICE_CONTROL, VOICE_STOP);
    }
}

}  // namespace

void select_voice(uint8_t voice) { pc::outb(port(GUS_VOICE_SELECT), voice); }

// Selecting and writing are two port accesses, so nothing else may select a register between them.
void write_register_8(uint8_t reg, uint8_t value) {
    pc::outb(port(GUS_REGISTER_SELECT), reg);
    pc::outb(port(GUS_DATA_HIGH), value);
}

void write_register_16(uint8_t reg, uint16_t value) {
    pc::outb(port(GUS_REGISTER_SELECT), reg);
    pc::outw(port(GUS_DATA_LOW), value);
}

// Voice registers need `REG_READ` added by the caller; global registers are passed as they are.
uint8_t read_register_8(uint8_t reg) {
    pc::outb(port(GUS_REGISTER_SELECT), reg);
    return pc::inb(port(GUS_DATA_HIGH));
}

uint16_t read_register_16(uint8_t reg) {
    pc::outb(port(GUS_REGISTER_SELECT), reg);
    return pc::inw(port(GUS_DATA_LOW));
}

void card_delay() {
    for (uint16_t i = 0; i < DELAY_READS; ++i) pc::inb(port(GUS_MIX_CONTROL));
}

void write_dram_byte(uint32_t address, uint8_t value) {
    write_register_16(REG_DRAM_ADDRESS_LOW, static_cast<uint16_t>(address));
    write_register_8(REG_DRAM_ADDRESS_HIGH, static_cast<uint8_t>(address >> 16));
    pc::outb(port(GUS_DRAM_DATA), value);
}

// The high register takes the address from bit 7 up, the low one takes bits 6-0 in its top seven
// bits. 12345h becomes 246h and 8A00h. The low register must be numbered directly after the high
// one.
void write_address(uint8_t high_register, uint32_t address) {
    write_register_16(high_register, static_cast<uint16_t>(address >> 7));
    write_register_16(static_cast<uint8_t>(high_register + 1),
                      static_cast<uint16_t>((address & 0x7F) << 9));
}

uint16_t volume_index(uint16_t volume) {
    // Adding 32 rounds to the nearest step: volume 63 at scale 32 gives 2048 / 64 = 32, at scale
    // 48 it gives 3056 / 64 = 47. The clamp below keeps larger volumes inside the table.
    const uint32_t index = (static_cast<uint32_t>(volume) * volume_scale + 32) / 64;
    return static_cast<uint16_t>(std::min<uint32_t>(index, data::GUS_VOLUME_TABLE.size() - 1));
}

void init_gus() {
    for (uint32_t period = FIRST_COMPUTED_PERIOD; period < FREQUENCY_TABLE_SIZE; ++period) {
        // The rate is cut to whole hertz before scaling. Period 428 gives 8363 Hz and 836300 /
        // 3030 = 276; period 108 gives 33142 Hz and 1093 with remainder 2410, which rounds up to
        // 1094.
        const uint32_t rate_x100 = PERIOD_CLOCK_HZ / period * 100;
        uint32_t entry = rate_x100 / RATE_PER_FREQUENCY_STEP_x100;
        if (rate_x100 % RATE_PER_FREQUENCY_STEP_x100 >= RATE_PER_FREQUENCY_STEP_x100 / 2) ++entry;
        frequency_table[period] = static_cast<uint16_t>(entry);
    }

    write_register_8(REG_RESET, RESET_HOLD);
    card_delay();
    write_register_8(REG_RESET, RESET_RUN);
    card_delay();
    write_register_8(REG_DMA_CONTROL, 0);
    write_register_8(REG_TIMER_CONTROL, 0);
    write_register_8(REG_SAMPLING_CONTROL, 0);
    write_register_8(REG_ACTIVE_VOICES, ACTIVE_VOICES_VALUE);

    // Acknowledge whatever the card holds pending.
    pc::inb(port(GUS_IRQ_STATUS));
    read_register_8(REG_DMA_CONTROL);
    read_register_8(REG_SAMPLING_CONTROL);
    read_register_8(REG_IRQ_SOURCE);
    // Covers all 32 voices, not just the 20 active ones. The counter is signed because the loop
    // ends when it drops below 0.
    for (int voice = GF1_VOICES - 1; voice >= 0; --voice) {
        select_voice(static_cast<uint8_t>(voice));
        write_register_8(REG_VOICE_CONTROL, VOICE_STOP);
        write_register_8(REG_RAMP_CONTROL, RAMP_STOP);
    }
    // Read again, as stopping the voices may have left new interrupts pending; the DAC and
    // interrupts are enabled only after this.
    read_register_8(REG_DMA_CONTROL);
    read_register_8(REG_SAMPLING_CONTROL);
    read_register_8(REG_IRQ_SOURCE);

    write_register_8(REG_RESET, RESET_RUN_WITH_DAC_AND_IRQ);
    for (uint8_t voice = 0; voice < ACTIVE_VOICES; ++voice) {
        select_voice(voice);
        write_register_8(REG_RAMP_RATE, RAMP_RATE);
        write_register_16(REG_CURRENT_VOLUME, data::GUS_VOLUME_TABLE[0]);
    }
}

void ramp_down_voices() {
    for (uint16_t k = 0; k < channel_count; ++k) {
        ChannelState& channel = channels[k];
        select_voice(static_cast<uint8_t>(k));
        if (!ramps_down(channel)) continue;
        const uint16_t from = volume_word(channel.volume_before);
        // `update_voices` takes its starting volume from here, so it must match where this ramp
        // ends: volume 0 maps to table entry 0.
        channel.volume_before = 0;
        write_register_8(REG_RAMP_CONTROL, RAMP_STOP);
        ramp_volume(from, data::GUS_VOLUME_TABLE[0]);
    }
}

void update_voices() {
    for (uint16_t k = 0; k < channel_count; ++k) {
        ChannelState& channel = channels[k];
        select_voice(static_cast<uint8_t>(k));
        if (channel.trigger == TRIGGER_NOTE_START) {
            start_note(channel);
        } else if (channel.trigger == TRIGGER_SAMPLE_CHANGE) {
            if (channel.sample_number != channel.previous_sample) change_sample_in_flight(channel);
        } else if (channel.sample_offset != 0) {
            // A jump inside the playing sample; the voice runs on.
            write_address(REG_CURRENT_ADDRESS_HIGH, card_address(channel, channel.sample_offset));
            card_delay();
        }

        const uint16_t old_word = volume_word(channel.volume_before);
        // Bit k of the mask enables channel k; a disabled channel goes to the quietest volume but
        // its voice keeps running.
        const uint16_t new_word = (channel_enable_mask >> k) & 1 ? volume_word(channel.volume)
                                                                 : data::GUS_VOLUME_TABLE[0];
        write_register_8(REG_RAMP_CONTROL, RAMP_STOP);
        // The ramp bounds hold only the high byte, so words such as 5A10h and 5AF0h leave nothing
        // to ramp and the new word is written directly.
        if ((old_word >> 8) == (new_word >> 8)) {
            write_register_16(REG_CURRENT_VOLUME, new_word);
        } else {
            ramp_volume(old_word, new_word);
        }
        write_register_16(REG_FREQUENCY, channel.frequency);
    }

    // A separate pass, so that new notes start close together instead of being spread out by the
    // other channels' register writes.
    for (uint16_t k = 0; k < channel_count; ++k) {
        ChannelState& channel = channels[k];
        select_voice(static_cast<uint8_t>(k));
        if (channel.trigger == TRIGGER_NOTE_START) {
            write_register_8(REG_VOICE_CONTROL, static_cast<uint8_t>(channel.voice_mode));
            card_delay();
        }
        // Cleared for every channel, so the next run does not repeat this tick's start or jump.
        // The offset may also be the position stored by `change_sample_in_flight`.
        channel.trigger = TRIGGER_NONE;
        channel.sample_offset = 0;
    }
}

void set_voice_pan(uint16_t channel, uint8_t pan) {
    select_voice(static_cast<uint8_t>(channel));
    // Only the low four bits count: 1Fh pans like 15.
    write_register_8(REG_PAN, static_cast<uint8_t>(pan & 0x0F));
}

}  // namespace player
