// The GF1's output: frames rendered lazily up to virtual time at the rate the
// active-voice count gives, summed and saturated to stereo 16-bit, passed
// through the card's AC-coupled line output and handed to the speaker in
// chunks.
#include <algorithm>
#include <span>

#include "pc/clock.h"
#include "pc/gf1_chip.h"
#include "pc/machine.h"

namespace pc::gf1_chip {
namespace {

constexpr uint64_t NS_PER_SECOND = 1'000'000'000;
constexpr uint32_t BUFFER_FRAMES = 2048;  // more than one output period at 44.1 kHz
constexpr uint32_t MIX_BLOCK_FRAMES = 256;

uint8_t active_voices = GF1_MIN_ACTIVE_VOICES;
// The rate in force took effect at rate_start_ns; frames_at_rate frames of it
// are rendered. Frame k of it ends at rate_start_ns + (k + 1) * voices * 1e9 /
// 617400 ns, an exact count, so nothing drifts.
uint64_t rate_start_ns = 0;
uint64_t frames_at_rate = 0;
uint64_t frames_since_power_on = 0;

std::array<int16_t, 2 * BUFFER_FRAMES> output_buffer{};
uint32_t buffered_frames = 0;
std::array<int32_t, 2 * MIX_BLOCK_FRAMES> mix_block{};
uint64_t next_output_ns = 0;

uint32_t rate_hz() { return (GF1_FRAME_RATE_NUMERATOR + active_voices / 2) / active_voices; }

// The line output's coupling capacitor: a first-order high-pass,
// y[n] = a * (y[n-1] + x[n] - x[n-1]) with a = rate / (rate + 2 pi fc), so a
// level the chip holds (a cut note, a stopped voice) decays to silence instead
// of leaving a DC offset. y is kept with 16 fraction bits, a with 24: y and a
// step each stay under 2^17 levels (2^33 with the fraction), so their sum
// times a stays under 2^58.
constexpr uint64_t LINE_OUT_CORNER_MILLIRADIANS = 62'832;  // 2 pi x 10 Hz, per second
constexpr int LINE_OUT_FRACTION_BITS = 16;
constexpr int LINE_OUT_COEFFICIENT_BITS = 24;

struct LineOutChannel {
    int32_t last_input = 0;  // the chip's previous level, -32768..32767
    int64_t output = 0;      // the previous output, 16 fraction bits
};
std::array<LineOutChannel, 2> line_out{};
int64_t line_out_coefficient = 0;  // a, 24 fraction bits
bool line_out_coupled = true;

void set_line_out_coefficient() {
    const uint64_t rate_milli_hz = uint64_t{rate_hz()} * 1000;
    line_out_coefficient = static_cast<int64_t>((rate_milli_hz << LINE_OUT_COEFFICIENT_BITS) /
                                                (rate_milli_hz + LINE_OUT_CORNER_MILLIRADIANS));
}

int16_t couple_line_out(LineOutChannel& channel, int32_t level) {
    if (!line_out_coupled) return static_cast<int16_t>(level);
    const int64_t step = int64_t{level - channel.last_input} << LINE_OUT_FRACTION_BITS;
    channel.last_input = level;
    channel.output = ((channel.output + step) * line_out_coefficient) >> LINE_OUT_COEFFICIENT_BITS;
    const int64_t rounded = (channel.output + (int64_t{1} << (LINE_OUT_FRACTION_BITS - 1))) >>
                            LINE_OUT_FRACTION_BITS;
    return static_cast<int16_t>(std::clamp<int64_t>(rounded, -32768, 32767));
}

// Frames of the current rate that have ended by time_ns.
uint64_t frames_ended_by(uint64_t time_ns) {
    const unsigned __int128 scaled =
        static_cast<unsigned __int128>(time_ns - rate_start_ns) * GF1_FRAME_RATE_NUMERATOR;
    return static_cast<uint64_t>(scaled / (static_cast<uint64_t>(active_voices) * NS_PER_SECOND));
}

// The DRAM bytes the voices may read while they stay as they are: any byte
// (a voice moves), or a range that holds every byte a still voice blends
// (empty while the chip is held). Worked out again after any change.
struct DramReads {
    bool known = false;
    bool any = false;
    uint32_t first = GF1_DRAM_MASK + 1;
    uint32_t last = 0;
};
DramReads dram_reads;

// Whether the voice's frames may read the DRAM byte at `address`: a moving
// voice may read any, a still one only the two it blends.
bool voice_may_read(const Gf1Voice& voice, uint32_t address) {
    if (gf1_voice_moves(voice)) return true;
    const uint32_t here = voice.position >> 9;
    return address == here || address == ((here + 1) & GF1_DRAM_MASK);
}

void hand_to_speaker() {
    if (buffered_frames == 0) return;
    const std::span<const int16_t> samples(output_buffer.data(), 2 * buffered_frames);
    buffered_frames = 0;
    speaker().play(samples, rate_hz());
}

void render_frames(int16_t* out, uint32_t frames) {
    std::fill_n(mix_block.begin(), 2 * frames, 0);
    int32_t steady[2] = {0, 0};
    if (gf1_running) {
        for (uint8_t v = 0; v < active_voices; ++v) {
            mix_gf1_voice(gf1_voices[v], v, mix_block.data(), steady, frames,
                          frames_since_power_on);
        }
    }
    for (uint32_t i = 0; i < 2 * frames; ++i) {
        const int32_t level = gf1_audible ? std::clamp(mix_block[i] + steady[i & 1], -32768, 32767) : 0;
        out[i] = couple_line_out(line_out[i & 1], level);
    }
    frames_since_power_on += frames;
    forget_dram_reads();
}

void on_output_due() {
    render_gf1_to_now();
    hand_to_speaker();
    next_output_ns += GF1_OUTPUT_PERIOD_NS;
    schedule_event(EventSlot::gf1_output, next_output_ns, on_output_due);
}

}  // namespace

void render_gf1_to_now() {
    const uint64_t due = frames_ended_by(now_ns());
    while (frames_at_rate < due) {
        if (buffered_frames == BUFFER_FRAMES) hand_to_speaker();
        const uint32_t frames = static_cast<uint32_t>(std::min<uint64_t>(
            {due - frames_at_rate, BUFFER_FRAMES - buffered_frames, MIX_BLOCK_FRAMES}));
        render_frames(&output_buffer[2 * buffered_frames], frames);
        buffered_frames += frames;
        frames_at_rate += frames;
    }
}

bool unrendered_frames_may_read(uint32_t address) {
    if (!dram_reads.known) {
        dram_reads = DramReads{.known = true};
        for (uint8_t v = 0; gf1_running && v < active_voices; ++v) {
            const Gf1Voice& voice = gf1_voices[v];
            if (gf1_voice_moves(voice)) {
                dram_reads.any = true;
                break;
            }
            const uint32_t here = voice.position >> 9;
            dram_reads.first = here == GF1_DRAM_MASK ? 0 : std::min(dram_reads.first, here);
            dram_reads.last = std::max(dram_reads.last, here + 1);
        }
    }
    if (dram_reads.any) return true;
    if (address < dram_reads.first || address > dram_reads.last) return false;
    for (uint8_t v = 0; v < active_voices; ++v) {
        if (voice_may_read(gf1_voices[v], address)) return true;
    }
    return false;
}

void forget_dram_reads() { dram_reads.known = false; }

void set_gf1_active_voices(uint8_t count) {
    if (count == active_voices) return;
    render_gf1_to_now();
    hand_to_speaker();
    active_voices = count;
    set_line_out_coefficient();
    forget_dram_reads();
    rate_start_ns = now_ns();
    frames_at_rate = 0;
}

uint8_t gf1_active_voices() { return active_voices; }

void reset_gf1_output() {
    active_voices = GF1_MIN_ACTIVE_VOICES;
    set_line_out_coefficient();
    line_out = {};
    forget_dram_reads();
    rate_start_ns = now_ns();
    frames_at_rate = 0;
    frames_since_power_on = 0;
    buffered_frames = 0;
    next_output_ns = now_ns() + GF1_OUTPUT_PERIOD_NS;
    schedule_event(EventSlot::gf1_output, next_output_ns, on_output_due);
}

}  // namespace pc::gf1_chip

namespace pc {

uint32_t gf1_output_rate_hz() { return gf1_chip::rate_hz(); }

void set_gf1_line_out_coupled(bool coupled) {
    gf1_chip::render_gf1_to_now();
    gf1_chip::line_out_coupled = coupled;
    gf1_chip::line_out = {};
}

void gf1_flush_output() {
    gf1_chip::render_gf1_to_now();
    gf1_chip::hand_to_speaker();
}

}  // namespace pc
