// The module player's state: song position and tempo counters, the order
// table, the pattern data, the per-sample tables, one ChannelState per
// channel, the music cue and the channel enable mask. All of it is fixed
// global storage; the loader fills the song and sample parts once, the
// engine and the voice programming change the rest from the timer interrupt.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace player {

constexpr uint16_t MAX_CHANNELS = 8;
constexpr uint16_t SAMPLE_COUNT = 31;
constexpr uint16_t ORDER_POSITIONS = 128;
constexpr uint32_t PATTERN_DATA_BYTES = 65536;
constexpr uint16_t ROWS_PER_PATTERN = 64;
constexpr uint16_t NOTE_CELL_BYTES = 4;
// Order positions from here on are no restart position: the song goes on at 0.
constexpr uint8_t RESTART_LIMIT = 120;

// What the voice programming does with a voice after a tick.
constexpr uint16_t TRIGGER_NONE = 0;
constexpr uint16_t TRIGGER_SAMPLE_CHANGE = 1;  // new sample, no note
constexpr uint16_t TRIGGER_NOTE_START = 2;

// Voice control values with which the card starts a sample.
constexpr uint16_t VOICE_MODE_ONE_SHOT = 0x00;
constexpr uint16_t VOICE_MODE_LOOP = 0x08;  // the card's loop bit

// A note cell's effect (0..15) and parameter as the row left them.
struct EffectCommand {
    uint8_t effect = 0;
    uint8_t parameter = 0;
};

// One channel, played on the card's voice of the same number. All fields
// start at zero.
struct ChannelState {
    uint32_t sample_address = 0;   // DRAM address of the sample's first byte (24 bits)
    uint16_t frequency = 0;        // frequency control value now; 0 holds the voice still
    uint16_t volume = 0;           // 0..63, the volume now
    uint16_t volume_before = 0;    // 0..63, volume at the tick's start; 0 after a ramp-down
    uint16_t finetune_row = 0;     // PERIOD_TABLE row of the sample, 0..15
    uint16_t loop_start = 0;       // bytes from the sample's first byte
    uint16_t loop_length = 0;      // bytes
    uint16_t sample_end = 0;       // bytes to the one-shot end or the loop's end
    uint16_t period = 0;           // current period; larger is lower
    EffectCommand command{};       // both 0: no effect on the later ticks
    uint8_t vibrato_position = 0;  // 0..255, 0 at every note start
    uint8_t vibrato_depth = 0;     // 0..15, remembered
    uint8_t vibrato_speed = 0;     // remembered speed x 16
    uint16_t target_period = 0;    // last note given: goal of 3xx, note of EDx
    uint8_t porta_speed = 0;       // remembered tone-portamento speed
    uint16_t row_tick = 0;         // ticks since the row started (0 on the row tick)
    uint16_t sample_number = 0;    // 1..31, 0 until a row names one
    uint16_t previous_sample = 0;  // sample number before the last row that named one
    std::array<uint16_t, 3> arpeggio_periods{};  // base, base + x, base + y
    uint16_t arpeggio_step = 0;                  // 0, 1, 2: which arpeggio period sounds
    uint16_t trigger = 0;        // TRIGGER_NONE, TRIGGER_SAMPLE_CHANGE or TRIGGER_NOTE_START
    uint16_t voice_mode = 0;     // VOICE_MODE_ONE_SHOT or VOICE_MODE_LOOP
    uint16_t sample_offset = 0;  // bytes in the sample where the next start or jump lands
};
static_assert(offsetof(ChannelState, sample_address) == 0);
static_assert(offsetof(ChannelState, frequency) == 4);
static_assert(offsetof(ChannelState, volume) == 6);
static_assert(offsetof(ChannelState, period) == 18);
static_assert(offsetof(ChannelState, command) == 20);
static_assert(offsetof(ChannelState, target_period) == 26);
static_assert(offsetof(ChannelState, arpeggio_periods) == 36);
static_assert(offsetof(ChannelState, sample_offset) == 48);
static_assert(sizeof(ChannelState) == 52);

// Song state. Program-start values as given; `reset_song_position` must run
// before playback.
inline uint16_t speed = 0;                // ticks per row, 1..31 once set
inline uint16_t tick_countdown = 0;       // ticks left in the row; a row starts at 0
inline uint16_t current_row = 0;          // row the next row start decodes; 64+: next pattern
inline uint16_t next_order_position = 0;  // order position of the next pattern change
inline uint16_t break_row = 0;            // row at which the next pattern starts
inline uint8_t song_length = 0;           // order positions in the song
inline uint8_t restart_position = 0;      // used only below RESTART_LIMIT
inline std::array<uint8_t, ORDER_POSITIONS> order_table{};  // pattern per position
inline uint16_t channel_count = 4;                          // 4, 6 or 8
inline uint16_t volume_scale = 64;                          // 64, 48 or 32 for 4, 6 or 8 channels
inline uint8_t has_31_samples = 0;                          // 1: 31-sample form, 0: 15-sample form

// The module's patterns as the file holds them: pattern n at n x 256 x
// `channel_count`, row r 4 x `channel_count` x r further, channel c 4c further.
alignas(16) inline std::array<uint8_t, PATTERN_DATA_BYTES> pattern_data{};
// Byte position in `pattern_data` of the row that the next row start decodes.
inline uint32_t pattern_pointer = 0;

// The music cue: the parameter of the last cue effect (8xx) played on a later
// tick of its row. Written only by the timer interrupt; readers in the main
// flow read it anew on every pass of their loops (each pass goes through an
// out-of-line clock call, so the byte is fetched from memory again).
inline uint8_t music_sync = 0;

// Bit k set: channel k is heard. Stays 00FFh for the whole run.
inline uint16_t channel_enable_mask = 0x00FF;

// Per-sample tables; entry i belongs to sample number i + 1.
inline std::array<uint32_t, SAMPLE_COUNT> sample_dram_address{};  // DRAM address (24 bits)
inline std::array<uint16_t, SAMPLE_COUNT> sample_length{};        // bytes, 0 when empty
inline std::array<uint16_t, SAMPLE_COUNT> sample_volume{};        // module byte, 0..64
inline std::array<uint16_t, SAMPLE_COUNT> sample_finetune{};      // module byte, 0..15 in use
inline std::array<uint16_t, SAMPLE_COUNT> sample_loop_start{};    // bytes
inline std::array<uint16_t, SAMPLE_COUNT> sample_loop_length{};   // bytes; loops when > 2

// The channels; only the first `channel_count` are used.
inline std::array<ChannelState, MAX_CHANNELS> channels{};

// Puts the song at its start: row 64 (so the first tick loads order position
// 0), speed 6, one tick to go. Called once by `run_demo` after `init_gus` and
// before `load_module_file` and `start_player`.
void reset_song_position();

}  // namespace player
