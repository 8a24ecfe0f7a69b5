// One GF1 voice: its registers, its position stepping with loop and one-shot
// ends, its volume ramp, and its contribution to the stereo mix.
#include "pc/gf1_chip.h"

namespace pc::gf1_chip {
namespace {

constexpr uint16_t HIGH_ADDRESS_MASK = 0x1FFF;  // address bits 19-7 in a high register
constexpr uint16_t LIMIT_LOW_MASK = 0xFFE0;     // start/end keep a 4-bit fraction only
constexpr uint8_t CONTROL_WRITABLE = 0x7F;      // bit 7 is the read-only IRQ pending flag
constexpr uint8_t PAN_MASK = 0x0F;
constexpr uint8_t RAMP_INCREMENT_MASK = 0x3F;
constexpr uint8_t RAMP_DIVIDER_SHIFT = 6;
constexpr uint8_t STOP_BITS = 0x03;
constexpr int GAIN_SHIFT = 24;  // a gain is (256 + mantissa) << exponent, unity at 2^24
constexpr uint32_t NEVER_ENDS = 0xFFFFFFFF;

// The chip's volume law: a 12-bit level EEEE MMMMMMMM gives the gain
// (256 + m) * 2^(e - 24), linear inside each octave. The table starts
// GAIN_FLOOR entries early with zeros, so that a level pushed below 0 by a pan
// attenuation reads as silence without a test.
constexpr int GAIN_FLOOR = 1024;
constexpr std::array<int32_t, GAIN_FLOOR + 4096> LEVEL_GAIN = [] {
    std::array<int32_t, GAIN_FLOOR + 4096> gain{};
    for (int level = 0; level < 4096; ++level) {
        gain[GAIN_FLOOR + level] = (256 + (level & 0xFF)) << (level >> 8);
    }
    return gain;
}();

// Pan as the chip applies it: an attenuation in the same 12-bit log units,
// the left channel indexed by the pan position, the right by 15 minus it;
// index 15 is silence. From the die model only.
constexpr uint8_t SILENT_PAN_INDEX = 15;
constexpr std::array<int16_t, 16> PAN_ATTENUATION = {0,   16,  48,  80,  112, 144, 176,  208,
                                                     240, 320, 384, 464, 592, 720, 1008, 0};
static_assert(PAN_ATTENUATION[14] <= GAIN_FLOOR);

// One output channel of a voice: its gain is LEVEL_GAIN[volume + offset] & mask.
struct Channel {
    int32_t offset;
    int32_t mask;
    explicit Channel(uint8_t pan_index)
        : offset(GAIN_FLOOR - PAN_ATTENUATION[pan_index]),
          mask(pan_index == SILENT_PAN_INDEX ? 0 : -1) {}
    int32_t gain(uint16_t volume) const { return LEVEL_GAIN[volume + offset] & mask; }
};

// The sample at a position: the signed byte there blended linearly with the
// byte at the next higher address, weighted by the top 8 fraction bits; in
// 16-bit scale (a byte b alone gives b * 256).
int32_t interpolated_sample(uint32_t position) {
    const uint32_t address = position >> 9;
    const int32_t here = static_cast<int8_t>(gf1_dram[address]);
    const int32_t next = static_cast<int8_t>(gf1_dram[(address + 1) & GF1_DRAM_MASK]);
    const int32_t weight = (position >> 1) & 0xFF;
    return here * 256 + (next - here) * weight;
}

// A voice's wave position as it steps through its frames.
struct Wave {
    uint32_t position;
    uint32_t increment;
    uint32_t end;  // NEVER_ENDS while the voice is stopped
    uint32_t loop_start;
    bool looped;
    bool stopped_now = false;  // a one-shot end was reached in this run

    // Outputs one frame at the given gains, then steps the position.
    void mix_frame(int32_t* out, int32_t left_gain, int32_t right_gain) {
        const int64_t sample = interpolated_sample(position);
        out[0] += static_cast<int32_t>((sample * left_gain) >> GAIN_SHIFT);
        out[1] += static_cast<int32_t>((sample * right_gain) >> GAIN_SHIFT);
        // The boundary is crossed only when the step goes past the end, so a
        // position exactly on the end is still played (die model).
        const uint32_t next = (position + increment) & GF1_POSITION_MASK;
        if (next <= end) [[likely]] {
            position = next;
        } else if (looped) {
            position = (loop_start + (next - end)) & GF1_POSITION_MASK;
        } else {
            // From here on the voice holds its end position.
            position = end;
            increment = 0;
            stopped_now = true;
        }
    }
    void mix(int32_t* out, uint32_t frames, int32_t left_gain, int32_t right_gain) {
        for (uint32_t i = 0; i < frames; ++i) mix_frame(out + 2 * i, left_gain, right_gain);
    }
};

// A voice's volume ramp as it steps.
struct Ramp {
    uint16_t volume;
    uint16_t increment;
    uint16_t low, high;  // 12-bit limits
    bool downward;

    // One step; false when it reached its limit and stopped there. The chip
    // adds in 12 bits: a ramp driven past either rail wraps undetected instead
    // of stopping, a faithful oddity.
    bool step() {
        if (downward) {
            const uint16_t next = (volume - increment) & GF1_VOLUME_MASK;
            if (next < low) {
                volume = low;
                return false;
            }
            volume = next;
        } else {
            const uint16_t next = (volume + increment) & GF1_VOLUME_MASK;
            if (next > high) {
                volume = high;
                return false;
            }
            volume = next;
        }
        return true;
    }
};

uint32_t with_high(uint32_t position, uint16_t value) {
    return (position & 0xFFFF) | (static_cast<uint32_t>(value & HIGH_ADDRESS_MASK) << 16);
}
uint32_t with_low(uint32_t position, uint16_t value) { return (position & ~0xFFFFu) | value; }

uint16_t byte_read(uint8_t value) { return static_cast<uint16_t>(value | value << 8); }

}  // namespace

void write_gf1_voice_register(Gf1Voice& voice, uint8_t reg, uint16_t value) {
    const uint8_t byte = static_cast<uint8_t>(value >> 8);
    forget_dram_reads();
    switch (reg) {
        case GF1_REG_VOICE_CONTROL:
            voice.control = byte & CONTROL_WRITABLE;
            break;
        case GF1_REG_FREQUENCY:
            voice.frequency = value;
            break;
        case GF1_REG_LOOP_START_HIGH:
            voice.loop_start = with_high(voice.loop_start, value);
            break;
        case GF1_REG_LOOP_START_LOW:
            voice.loop_start = with_low(voice.loop_start, value & LIMIT_LOW_MASK);
            break;
        case GF1_REG_END_HIGH:
            voice.end = with_high(voice.end, value);
            break;
        case GF1_REG_END_LOW:
            voice.end = with_low(voice.end, value & LIMIT_LOW_MASK);
            break;
        case GF1_REG_RAMP_RATE:
            voice.ramp_rate = byte;
            break;
        case GF1_REG_RAMP_START:
            voice.ramp_start = byte;
            break;
        case GF1_REG_RAMP_END:
            voice.ramp_end = byte;
            break;
        case GF1_REG_VOLUME:
            voice.volume = value >> 4;
            break;
        case GF1_REG_CURRENT_HIGH:
            voice.position = with_high(voice.position, value);
            break;
        case GF1_REG_CURRENT_LOW:
            voice.position = with_low(voice.position, value);
            break;
        case GF1_REG_PAN:
            voice.pan = byte & PAN_MASK;
            break;
        case GF1_REG_RAMP_CONTROL:
            voice.ramp_control = byte & CONTROL_WRITABLE;
            break;
        default:
            break;
    }
}

uint16_t read_gf1_voice_register(const Gf1Voice& voice, uint8_t reg) {
    switch (reg) {
        case GF1_REG_VOICE_CONTROL:
            return byte_read(voice.control);
        case GF1_REG_FREQUENCY:
            return voice.frequency;
        case GF1_REG_LOOP_START_HIGH:
            return static_cast<uint16_t>(voice.loop_start >> 16);
        case GF1_REG_LOOP_START_LOW:
            return static_cast<uint16_t>(voice.loop_start);
        case GF1_REG_END_HIGH:
            return static_cast<uint16_t>(voice.end >> 16);
        case GF1_REG_END_LOW:
            return static_cast<uint16_t>(voice.end);
        case GF1_REG_RAMP_RATE:
            return byte_read(voice.ramp_rate);
        case GF1_REG_RAMP_START:
            return byte_read(voice.ramp_start);
        case GF1_REG_RAMP_END:
            return byte_read(voice.ramp_end);
        case GF1_REG_VOLUME:
            return static_cast<uint16_t>(voice.volume << 4);
        case GF1_REG_CURRENT_HIGH:
            return static_cast<uint16_t>(voice.position >> 16);
        case GF1_REG_CURRENT_LOW:
            return static_cast<uint16_t>(voice.position);
        case GF1_REG_PAN:
            return byte_read(voice.pan);
        case GF1_REG_RAMP_CONTROL:
            return byte_read(voice.ramp_control);
        default:
            return 0;
    }
}

void mix_gf1_voice(Gf1Voice& voice, uint8_t voice_number, int32_t* mix, int32_t* steady,
                   uint32_t frames, uint64_t first_frame) {
    const bool moving = gf1_voice_moves(voice);
    const uint8_t ramp_increment = voice.ramp_rate & RAMP_INCREMENT_MASK;
    bool ramping = (voice.ramp_control & STOP_BITS) == 0 && ramp_increment != 0;
    const Channel left(voice.pan);
    const Channel right(SILENT_PAN_INDEX - voice.pan);
    // A stopped voice still sounds its current sample times its volume, as
    // the chip does; it only no longer moves.
    Wave wave{voice.position, moving ? voice.frequency >> 1u : 0u, moving ? voice.end : NEVER_ENDS,
              voice.loop_start, (voice.control & GF1_VOICE_LOOP) != 0};
    Ramp ramp{voice.volume, ramp_increment, static_cast<uint16_t>(voice.ramp_start << 4),
              static_cast<uint16_t>(voice.ramp_end << 4),
              (voice.ramp_control & GF1_RAMP_DOWNWARD) != 0};
    // The ramp steps after every frame, or after every 8th, 64th or 512th:
    // those whose low bits match the voice number, so voices step in
    // different phases.
    const uint64_t divider_mask =
        (uint64_t{1} << (3 * (voice.ramp_rate >> RAMP_DIVIDER_SHIFT))) - 1;
    const uint64_t divider_phase = voice_number & divider_mask;

    if (!moving && !ramping) {
        // Nothing changes: one level for the whole block.
        const int64_t sample = interpolated_sample(voice.position);
        const int32_t left_level =
            static_cast<int32_t>((sample * left.gain(ramp.volume)) >> GAIN_SHIFT);
        const int32_t right_level =
            static_cast<int32_t>((sample * right.gain(ramp.volume)) >> GAIN_SHIFT);
        steady[0] += left_level;
        steady[1] += right_level;
        return;
    }

    uint32_t done = 0;
    if (ramping && divider_mask == 0) {
        // A step after every frame: the common fast ramp.
        while (done < frames && ramping) {
            wave.mix_frame(mix + 2 * done, left.gain(ramp.volume), right.gain(ramp.volume));
            ++done;
            ramping = ramp.step();
        }
        if (!ramping) voice.ramp_control |= GF1_RAMP_STOPPED;
    }
    while (done < frames) {
        uint32_t run = frames - done;
        if (ramping) {
            const uint64_t frame = first_frame + done;
            const uint64_t to_step = ((divider_phase - frame) & divider_mask) + 1;
            if (to_step < run) run = static_cast<uint32_t>(to_step);
        }
        wave.mix(mix + 2 * done, run, left.gain(ramp.volume), right.gain(ramp.volume));
        done += run;
        if (ramping && ((first_frame + done - 1) & divider_mask) == divider_phase) {
            ramping = ramp.step();
            if (!ramping) voice.ramp_control |= GF1_RAMP_STOPPED;
        }
    }
    if (wave.stopped_now) voice.control |= GF1_VOICE_STOPPED;
    voice.position = wave.position;
    voice.volume = ramp.volume;
}

}  // namespace pc::gf1_chip
