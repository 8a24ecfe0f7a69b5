// The 4-channel "M.K." module as the maker builds it, and its serialisation
// in the file layout the player's loader reads (16-bit numbers big-endian).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace asset_maker {

constexpr int CHANNELS = 4;
constexpr int ROWS_PER_PATTERN = 64;
constexpr int SAMPLE_RECORDS = 31;
constexpr int MAX_PATTERNS = 64;            // the player keeps 64 KB of 4-channel patterns
constexpr size_t MAX_SAMPLE_BYTES = 65008;  // the loader's staging buffer
constexpr size_t CARD_MEMORY_BYTES = 1 << 20;

constexpr size_t TITLE_OFFSET = 0;
constexpr size_t SAMPLE_RECORD_OFFSET = 20;
constexpr size_t SAMPLE_RECORD_BYTES = 30;
constexpr size_t SONG_LENGTH_OFFSET = 950;
constexpr size_t RESTART_OFFSET = 951;
constexpr size_t ORDER_TABLE_OFFSET = 952;
constexpr size_t ORDER_TABLE_SIZE = 128;
constexpr size_t SIGNATURE_OFFSET = 1080;
constexpr size_t PATTERN_OFFSET = 1084;
constexpr size_t PATTERN_BYTES = ROWS_PER_PATTERN * CHANNELS * 4;

// Notes are indexes 0..35, C-1 to B-3; the periods at finetune 0.
constexpr int NOTE_COUNT = 36;
constexpr uint8_t NO_NOTE = 0xFF;
extern const std::array<uint16_t, NOTE_COUNT> NOTE_PERIODS;

// Effect digits used by the composition.
constexpr uint8_t FX_ARPEGGIO = 0x0;
constexpr uint8_t FX_SLIDE_UP = 0x1;
constexpr uint8_t FX_SLIDE_DOWN = 0x2;
constexpr uint8_t FX_TONE_PORTAMENTO = 0x3;
constexpr uint8_t FX_VIBRATO = 0x4;
constexpr uint8_t FX_CUE = 0x8;
constexpr uint8_t FX_SAMPLE_OFFSET = 0x9;
constexpr uint8_t FX_VOLUME_SLIDE = 0xA;
constexpr uint8_t FX_SET_VOLUME = 0xC;
constexpr uint8_t FX_PATTERN_BREAK = 0xD;
constexpr uint8_t FX_EXTENDED = 0xE;
constexpr uint8_t FX_SPEED = 0xF;
constexpr uint8_t EX_RETRIGGER = 0x90;   // E9x
constexpr uint8_t EX_NOTE_CUT = 0xC0;    // ECx
constexpr uint8_t EX_NOTE_DELAY = 0xD0;  // EDx

// One note cell; sample 0 is none, note NO_NOTE is none, effect 0 with
// parameter 0 is no effect.
struct Cell {
    uint8_t sample = 0;
    uint8_t note = NO_NOTE;
    uint8_t effect = 0;
    uint8_t param = 0;

    bool has_effect() const { return effect != 0 || param != 0; }
    bool operator==(const Cell&) const = default;
};

struct Pattern {
    std::array<std::array<Cell, CHANNELS>, ROWS_PER_PATTERN> rows{};
    bool operator==(const Pattern&) const = default;
};

// One instrument: signed 8-bit PCM with an optional loop (bytes, even).
struct Sample {
    std::string name;
    std::vector<int8_t> data;
    uint8_t volume = 64;
    size_t loop_start = 0;
    size_t loop_length = 0;  // 0: one-shot
};

struct Module {
    std::string title;
    std::vector<Sample> samples;    // at most 31, sample number = index + 1
    std::vector<Pattern> patterns;  // at most 64
    std::vector<uint8_t> orders;    // song length entries
};

// The module file's bytes. Samples are padded to an even length.
std::vector<uint8_t> serialise_module(const Module& module);

}  // namespace asset_maker
