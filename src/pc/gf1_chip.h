// The GF1's internal state, shared by the card's files (ports, voices, mixer,
// DRAM). Nothing outside src/pc/gf1*.cpp includes this.
#pragma once

#include <array>
#include <cstdint>

#include "pc/gf1.h"

namespace pc::gf1_chip {

// A voice position, loop start or end: 20 integer bits of sample address and
// 9 fraction bits, in a 29-bit accumulator that wraps modulo 1 MB.
constexpr uint32_t GF1_POSITION_MASK = (1u << 29) - 1;
constexpr uint32_t GF1_DRAM_MASK = GF1_DRAM_BYTES - 1;
constexpr uint16_t GF1_VOLUME_MASK = 0xFFF;

// One voice's register set.
struct Gf1Voice {
    uint8_t control = 0;       // 00h: bits 0-1 stopped/stop, 3 loop; bit 7 never set
    uint16_t frequency = 0;    // 01h: the position advances by frequency >> 1 (1/512 samples)
    uint32_t loop_start = 0;   // 02h/03h as a 20.9 position, fraction bits 4-0 zero
    uint32_t end = 0;          // 04h/05h as a 20.9 position, fraction bits 4-0 zero
    uint32_t position = 0;     // 0Ah/0Bh as a 20.9 position
    uint16_t volume = 0;       // 09h bits 15-4: 4-bit exponent, 8-bit mantissa
    uint8_t ramp_rate = 0;     // 06h: increment in bits 5-0, divider 1/8/64/512 in bits 7-6
    uint8_t ramp_start = 0;    // 07h: lower limit, compared with volume >> 4
    uint8_t ramp_end = 0;      // 08h: upper limit, compared with volume >> 4
    uint8_t ramp_control = 0;  // 0Dh: bits 0-1 stopped/stop, 6 downward; bit 7 never set
    uint8_t pan = 0;           // 0Ch: 0 full left .. 15 full right
};

inline std::array<Gf1Voice, GF1_VOICE_COUNT> gf1_voices{};
inline std::array<uint8_t, GF1_DRAM_BYTES> gf1_dram{};

// Whether voices advance (reset bit 0) and whether their sum is heard (reset
// bits 0 and 1 set, line out not disabled).
inline bool gf1_running = false;
inline bool gf1_audible = false;

// A voice steps through its wave unless either stop bit is set.
inline bool gf1_voice_moves(const Gf1Voice& voice) {
    return (voice.control & (GF1_VOICE_STOPPED | GF1_VOICE_STOP)) == 0;
}

// gf1_voice.cpp: the voice registers as the data ports see them.
void write_gf1_voice_register(Gf1Voice& voice, uint8_t reg, uint16_t value);
uint16_t read_gf1_voice_register(const Gf1Voice& voice, uint8_t reg);

// gf1_voice.cpp: adds `frames` frames of one voice to the stereo mix and
// advances it; first_frame numbers the first of them since power-on (it sets
// the phase of the slow ramp dividers). A voice that neither moves nor ramps
// gives one level for the whole block: it is added to `steady` (left, right)
// instead, for the caller to add to every frame once.
void mix_gf1_voice(Gf1Voice& voice, uint8_t voice_number, int32_t* mix, int32_t* steady,
                   uint32_t frames, uint64_t first_frame);

// gf1_dram.cpp: the DRAM I/O address and data.
void write_gf1_dram_address_low(uint16_t value);
void write_gf1_dram_address_high(uint8_t value);
uint16_t read_gf1_dram_address_low();
uint8_t read_gf1_dram_address_high();
uint8_t read_gf1_dram_data();
void write_gf1_dram_data(uint8_t value);
void reset_gf1_dram();

// gf1_mixer.cpp: renders every frame that has ended by now; called before any
// access that changes or reads what the voices do.
void render_gf1_to_now();
// gf1_mixer.cpp: whether a frame not rendered yet may read the DRAM byte at
// `address`; a write to a byte none of them reads needs no render first.
bool unrendered_frames_may_read(uint32_t address);
// gf1_mixer.cpp: called after any change to a voice, the run bit or the
// active count, so that the next question above looks at the voices again.
void forget_dram_reads();
// gf1_mixer.cpp: the active-voice count changes the frame rate from now on.
void set_gf1_active_voices(uint8_t count);
uint8_t gf1_active_voices();
// gf1_mixer.cpp: power-on state of the output: rate, buffer, the output event.
void reset_gf1_output();

}  // namespace pc::gf1_chip
