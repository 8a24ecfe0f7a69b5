// The card driver: register access to the UltraSound at `gus_base_port`, the
// card's reset with the frequency table, the DRAM upload, and the two voice
// phases that turn the channel records into voice writes after each tick.
#pragma once

#include <array>
#include <cstdint>

#include "player/card_port.h"

namespace player {

// Ports, relative to `gus_base_port`.
constexpr uint16_t GUS_MIX_CONTROL = 0x000;      // write: 1 output on, 3 off; read: delay
constexpr uint16_t GUS_IRQ_STATUS = 0x006;       // read: interrupt status
constexpr uint16_t GUS_VOICE_SELECT = 0x102;     // voice whose registers follow
constexpr uint16_t GUS_REGISTER_SELECT = 0x103;  // register number (+80h to read a voice's)
constexpr uint16_t GUS_DATA_LOW = 0x104;         // 16-bit register data
constexpr uint16_t GUS_DATA_HIGH = 0x105;        // 8-bit register data
constexpr uint16_t GUS_DRAM_DATA = 0x107;        // DRAM byte at the address in 43h/44h

// Mix control values.
constexpr uint8_t MIX_OUTPUT_ON = 1;
constexpr uint8_t MIX_OUTPUT_OFF = 3;

// GF1 voice registers.
constexpr uint8_t REG_VOICE_CONTROL = 0x00;         // 8: 3 stop; voice mode to start
constexpr uint8_t REG_FREQUENCY = 0x01;             // 16: frequency control
constexpr uint8_t REG_LOOP_START_HIGH = 0x02;       // 16
constexpr uint8_t REG_LOOP_START_LOW = 0x03;        // 16
constexpr uint8_t REG_END_HIGH = 0x04;              // 16
constexpr uint8_t REG_END_LOW = 0x05;               // 16
constexpr uint8_t REG_RAMP_RATE = 0x06;             // 8
constexpr uint8_t REG_RAMP_START = 0x07;            // 8, high byte of a volume word
constexpr uint8_t REG_RAMP_END = 0x08;              // 8, high byte of a volume word
constexpr uint8_t REG_CURRENT_VOLUME = 0x09;        // 16
constexpr uint8_t REG_CURRENT_ADDRESS_HIGH = 0x0A;  // 16
constexpr uint8_t REG_CURRENT_ADDRESS_LOW = 0x0B;   // 16
constexpr uint8_t REG_PAN = 0x0C;                   // 8: 0 left .. 15 right
constexpr uint8_t REG_RAMP_CONTROL = 0x0D;          // 8: 3 stop, 00h up, 40h down
constexpr uint8_t REG_ACTIVE_VOICES = 0x0E;         // 8: C0h + voices - 1
constexpr uint8_t REG_READ = 0x80;                  // added to a voice register to read it
// GF1 global registers.
constexpr uint8_t REG_DMA_CONTROL = 0x41;
constexpr uint8_t REG_DRAM_ADDRESS_LOW = 0x43;   // 16: address bits 15-0
constexpr uint8_t REG_DRAM_ADDRESS_HIGH = 0x44;  // 8: address bits 23-16
constexpr uint8_t REG_TIMER_CONTROL = 0x45;
constexpr uint8_t REG_SAMPLING_CONTROL = 0x49;
constexpr uint8_t REG_RESET = 0x4C;       // 0 reset, 1 run, 7 run with DAC and IRQs
constexpr uint8_t REG_IRQ_SOURCE = 0x8F;  // read only

// Register values.
constexpr uint8_t VOICE_STOP = 3;
constexpr uint8_t RAMP_STOP = 3;
constexpr uint8_t RAMP_UP = 0x00;
constexpr uint8_t RAMP_DOWN = 0x40;
constexpr uint8_t RAMP_RATE = 0x3F;
constexpr uint8_t RESET_HOLD = 0;
constexpr uint8_t RESET_RUN = 1;
constexpr uint8_t RESET_RUN_WITH_DAC_AND_IRQ = 7;

// Voices the card runs (0..19); the channels use the first of them.
constexpr uint16_t ACTIVE_VOICES = 20;
constexpr uint16_t GF1_VOICES = 32;
// The card's memory: 1 MB of DRAM.
constexpr uint32_t GUS_DRAM_BYTES = 0x100000;

// Periods 0..908; `init_gus` fills 108..908, the rest stays 0.
constexpr uint16_t FREQUENCY_TABLE_SIZE = 909;
constexpr uint16_t FIRST_COMPUTED_PERIOD = 108;
// The GF1 frequency control value for a note of period p; 0 below 108.
inline std::array<uint16_t, FREQUENCY_TABLE_SIZE> frequency_table{};

// Register access; none of them masks interrupts.
void select_voice(uint8_t voice);
void write_register_8(uint8_t reg, uint8_t value);
void write_register_16(uint8_t reg, uint16_t value);
uint8_t read_register_8(uint8_t reg);
uint16_t read_register_16(uint8_t reg);
// Six reads of the mix control port, values discarded.
void card_delay();
// Writes one byte at DRAM address (24 bits), the address given anew.
void write_dram_byte(uint32_t address, uint8_t value);
// Writes a card address into a high/low register pair (fraction bits zero).
void write_address(uint8_t high_register, uint32_t address);

// The `GUS_VOLUME_TABLE` index of channel volume 0..63 at `volume_scale`.
uint16_t volume_index(uint16_t volume);

// Builds `frequency_table` and resets the card: 20 active voices, all stopped
// at the quietest volume. Called once by `run_demo` before
// `reset_song_position` and `load_module_file`.
void init_gus();

// 4th interrupt after a tick: ramps the voices that restart or jump down.
void ramp_down_voices();

// 5th interrupt after a tick: repositions and restarts voices, writes every
// channel's volume and frequency, clears the triggers and offsets.
void update_voices();

// E8x on a later tick: pan position of channel k's voice = x (0..15).
void set_voice_pan(uint16_t channel, uint8_t pan);

}  // namespace player
