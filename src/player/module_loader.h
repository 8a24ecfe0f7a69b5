// The module loader: reads a 31-sample (4, 6 or 8 channels) or 15-sample
// module once at start-up into the song state, `pattern_data`, the per-sample
// tables and the card's DRAM, and gives each voice its pan position.
#pragma once

#include <array>
#include <cstdint>

#include "shell/work_buffers.h"

namespace player {

constexpr uint16_t MODULE_HEADER_BYTES = 1084;
constexpr uint16_t OLD_MODULE_HEADER_BYTES = 600;

// Offsets in the module file (31-sample form unless named otherwise).
constexpr uint16_t SAMPLE_RECORDS_OFFSET = 20;
constexpr uint16_t SAMPLE_RECORD_BYTES = 30;
constexpr uint16_t SONG_LENGTH_OFFSET = 950;
constexpr uint16_t OLD_SONG_LENGTH_OFFSET = 470;
constexpr uint16_t SIGNATURE_OFFSET = 1080;
constexpr uint16_t PATTERNS_OFFSET = 1084;
constexpr uint16_t OLD_PATTERNS_OFFSET = 600;
constexpr uint16_t OLD_SAMPLE_COUNT = 15;

// Offsets inside a sample record; 16-bit fields are big-endian.
constexpr uint16_t RECORD_LENGTH_OFFSET = 22;
constexpr uint16_t RECORD_FINETUNE_OFFSET = 24;
constexpr uint16_t RECORD_VOLUME_OFFSET = 25;
constexpr uint16_t RECORD_LOOP_START_OFFSET = 26;
constexpr uint16_t RECORD_LOOP_LENGTH_OFFSET = 28;

// A signature at file offset 1080 and the form it names.
struct ModuleSignature {
    std::array<char, 4> text;
    uint16_t channel_count;
    uint16_t volume_scale;
};
// Compared in this order; no match means the 15-sample form.
constexpr std::array<ModuleSignature, 5> MODULE_SIGNATURES{{
    {{'M', '.', 'K', '.'}, 4, 64},
    {{'F', 'L', 'T', '4'}, 4, 64},
    {{'6', 'C', 'H', 'N'}, 6, 48},
    {{'8', 'C', 'H', 'N'}, 8, 32},
    {{'O', 'C', 'T', 'A'}, 8, 32},
}};

// The start of the file: 1084 bytes for the 31-sample form, 600 for the other.
inline std::array<uint8_t, MODULE_HEADER_BYTES> module_header{};
// Next free DRAM address (24 bits); 0 at the start of each load.
inline uint32_t dram_next_address = 0;
// DOS handle of the open module file.
inline uint16_t module_file_handle = 0;
// 1 when the module file could not be opened.
inline uint16_t load_error = 0;

// One sample's bytes on their way to the card; `big_buffer_2`, free for the
// scenes once the load is over.
inline std::array<uint8_t, shell::BIG_BUFFER_BYTES>& sample_staging_buffer = shell::big_buffer_2;

// Loads the zero-terminated file name from the current directory. Called once
// by `run_demo` after `init_gus` and `reset_song_position`. False when the
// file cannot be opened (then `load_error` is 1) or cannot be closed.
bool load_module_file(const char* file_name);

// The whole load from the open module file; always succeeds.
bool parse_module();

// DOS open for reading into `module_file_handle`; false (and `load_error` 1)
// on failure.
bool open_module_file(const char* file_name);

// DOS read of count bytes into destination; neither errors nor short reads
// reach the caller (the rest of destination keeps what it held).
void read_module_bytes(void* destination, uint16_t count);

// DOS close of `module_file_handle`; false on failure.
bool close_module_file();

// DOS set position to the file's start; the result is not examined.
void rewind_module_file();

}  // namespace player
