// The Gravis UltraSound's GF1 synthesiser: 32 voices playing signed 8-bit
// samples from 1 MB of card DRAM, mixed to stereo 16-bit at the rate the
// active-voice count gives. The card answers at every base port in
// GF1_BASE_PORTS; its sound goes to the host speaker in chunks of virtual time.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

// The base ports a card can be jumpered to; this PC's card answers at all five.
constexpr std::array<uint16_t, 5> GF1_BASE_PORTS = {0x210, 0x220, 0x230, 0x240, 0x250};

// Port offsets from the base port.
constexpr uint16_t GF1_MIX_CONTROL = 0x000;      // write: line in/out switches, latch enables
constexpr uint16_t GF1_IRQ_STATUS = 0x006;       // read: which card interrupts are pending
constexpr uint16_t GF1_VOICE_SELECT = 0x102;     // voice 0-31 the voice registers act on
constexpr uint16_t GF1_REGISTER_SELECT = 0x103;  // register number; reads are reg | 80h
constexpr uint16_t GF1_DATA_LOW = 0x104;         // data bits 7-0 (latched), or a 16-bit word
constexpr uint16_t GF1_DATA_HIGH = 0x105;        // data bits 15-8; writing it commits the register
constexpr uint16_t GF1_DRAM_DATA = 0x107;        // DRAM byte at the address in 43h/44h

// Mix control bits (GF1_MIX_CONTROL).
constexpr uint8_t GF1_MIX_LINE_IN_OFF = 0x01;   // line input disabled
constexpr uint8_t GF1_MIX_LINE_OUT_OFF = 0x02;  // card output muted; the GF1 keeps running

// Adding this to a register number selects it for reading.
constexpr uint8_t GF1_READ = 0x80;

// Global registers.
constexpr uint8_t GF1_REG_DMA_CONTROL = 0x41;        // 8-bit: DRAM DMA control (stored only)
constexpr uint8_t GF1_REG_DRAM_ADDRESS_LOW = 0x43;   // 16-bit: DRAM I/O address bits 15-0
constexpr uint8_t GF1_REG_DRAM_ADDRESS_HIGH = 0x44;  // 8-bit: address bits 19-16 in bits 3-0
constexpr uint8_t GF1_REG_TIMER_CONTROL = 0x45;      // 8-bit: timer IRQ enables (stored only)
constexpr uint8_t GF1_REG_SAMPLING_CONTROL = 0x49;   // 8-bit: recording control (stored only)
constexpr uint8_t GF1_REG_RESET = 0x4C;              // 8-bit: run, DAC enable, IRQ enable
constexpr uint8_t GF1_REG_IRQ_SOURCE = 0x8F;         // read only: voice IRQ queue; E0h = none

// Reset register bits (GF1_REG_RESET).
constexpr uint8_t GF1_RESET_RUN = 0x01;         // 0 holds the chip in reset: voices halt
constexpr uint8_t GF1_RESET_DAC_ENABLE = 0x02;  // no sound leaves the chip without it
constexpr uint8_t GF1_RESET_IRQ_ENABLE = 0x04;  // gates the voice interrupts

// Voice registers (act on the voice in GF1_VOICE_SELECT).
constexpr uint8_t GF1_REG_VOICE_CONTROL = 0x00;    // 8-bit: stop, loop
constexpr uint8_t GF1_REG_FREQUENCY = 0x01;        // 16-bit: step per frame in 1/1024 samples
constexpr uint8_t GF1_REG_LOOP_START_HIGH = 0x02;  // 16-bit: loop start address bits 19-7
constexpr uint8_t GF1_REG_LOOP_START_LOW = 0x03;   // 16-bit: bits 6-0 in 15-9, fraction in 8-5
constexpr uint8_t GF1_REG_END_HIGH = 0x04;         // 16-bit: end address bits 19-7
constexpr uint8_t GF1_REG_END_LOW = 0x05;          // 16-bit: bits 6-0 in 15-9, fraction in 8-5
constexpr uint8_t GF1_REG_RAMP_RATE = 0x06;        // 8-bit: increment in 5-0, step divider in 7-6
constexpr uint8_t GF1_REG_RAMP_START = 0x07;       // 8-bit: lower ramp limit, top 8 bits of volume
constexpr uint8_t GF1_REG_RAMP_END = 0x08;         // 8-bit: upper ramp limit, top 8 bits of volume
constexpr uint8_t GF1_REG_VOLUME = 0x09;           // 16-bit: 12-bit log volume in bits 15-4
constexpr uint8_t GF1_REG_CURRENT_HIGH = 0x0A;     // 16-bit: position bits 19-7
constexpr uint8_t GF1_REG_CURRENT_LOW = 0x0B;      // 16-bit: bits 6-0 in 15-9, 9-bit fraction
constexpr uint8_t GF1_REG_PAN = 0x0C;              // 8-bit: 0 full left .. 15 full right
constexpr uint8_t GF1_REG_RAMP_CONTROL = 0x0D;     // 8-bit: stop, direction
constexpr uint8_t GF1_REG_ACTIVE_VOICES = 0x0E;    // 8-bit: C0h + count - 1, count 14..32

// Voice control bits (GF1_REG_VOICE_CONTROL).
constexpr uint8_t GF1_VOICE_STOPPED = 0x01;  // read: the voice has stopped (write 1 stops too)
constexpr uint8_t GF1_VOICE_STOP = 0x02;     // write: stop the voice
constexpr uint8_t GF1_VOICE_LOOP = 0x08;     // at the end jump back to loop start

// Ramp control bits (GF1_REG_RAMP_CONTROL).
constexpr uint8_t GF1_RAMP_STOPPED = 0x01;   // read: the ramp reached its limit (write 1 stops)
constexpr uint8_t GF1_RAMP_STOP = 0x02;      // write: stop the ramp
constexpr uint8_t GF1_RAMP_DOWNWARD = 0x40;  // 0 towards ramp end, 1 towards ramp start

constexpr uint32_t GF1_DRAM_BYTES = 1u << 20;
constexpr uint8_t GF1_VOICE_COUNT = 32;
constexpr uint8_t GF1_MIN_ACTIVE_VOICES = 14;
// The frame rate is GF1_FRAME_RATE_NUMERATOR / active voices frames per second
// (one 1.6197 us slot per voice): 44100 Hz for 14 voices, 30870 Hz for 20.
constexpr uint32_t GF1_FRAME_RATE_NUMERATOR = 617'400;

// Power-on state: DRAM zero, every voice stopped at volume 0, the chip held in
// reset, 14 active voices; claims the card's ports at every base port and
// starts the output to the speaker. Called by `power_on`.
void reset_gf1();

// The card's output rate now, in Hz (617400 / active voices, rounded to the
// nearest hertz where it is not whole); the rate the speaker is handed.
uint32_t gf1_output_rate_hz();

// Renders up to the current virtual time and hands everything rendered to the
// speaker. The card does this itself every GF1_OUTPUT_PERIOD_NS; a caller that
// wants the sound now (the frame loop, a test) calls it.
void gf1_flush_output();

// Whether the line output is AC-coupled, as on the card (the default): a held
// level decays to silence. Tests that check the chip's own levels turn the
// coupling off and see the DAC's values unchanged.
void set_gf1_line_out_coupled(bool coupled);

// How often the card hands its rendered sound to the speaker.
constexpr uint64_t GF1_OUTPUT_PERIOD_NS = 10'000'000;

// One voice's state as the chip holds it, for tests and tools.
struct Gf1VoiceState {
    uint8_t control = 0;       // voice control 00h as read back
    uint16_t frequency = 0;    // frequency control 01h
    uint32_t loop_start = 0;   // 20.9 fixed point sample address
    uint32_t end = 0;          // 20.9 fixed point sample address
    uint32_t position = 0;     // 20.9 fixed point sample address
    uint16_t volume = 0;       // 12-bit, 0..FFFh
    uint8_t ramp_rate = 0;     // 06h
    uint8_t ramp_start = 0;    // 07h
    uint8_t ramp_end = 0;      // 08h
    uint8_t ramp_control = 0;  // 0Dh as read back
    uint8_t pan = 0;           // 0..15
};

// The voice's state after rendering up to now (voice 0..31).
Gf1VoiceState gf1_voice_state(uint8_t voice);

// A DRAM byte, without touching the ports (address modulo 1 MB).
uint8_t gf1_peek_dram(uint32_t address);

}  // namespace pc
