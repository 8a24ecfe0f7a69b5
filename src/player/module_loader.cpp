#include "player/module_loader.h"

#include <algorithm>
#include <cstring>

#include "data/card_tables.h"
#include "pc/dos.h"
#include "player/card_driver.h"
#include "player/player_state.h"

namespace player {
namespace {

// One DOS read moves at most this many bytes.
constexpr uint16_t LARGEST_READ = 65535;
constexpr uint32_t CARD_ADDRESS_MASK = 0xFFFFFF;

uint16_t big_endian_16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

// Reads count bytes and forgets them, so that what follows is read from its
// own place in the file.
void skip_module_bytes(uint32_t count) {
    while (count > 0) {
        const auto piece =
            static_cast<uint16_t>(std::min<uint32_t>(count, sample_staging_buffer.size()));
        read_module_bytes(sample_staging_buffer.data(), piece);
        count -= piece;
    }
}

// The patterns that fit in `pattern_data`; the bytes of any beyond it are
// read past (a cell there reads as empty when played).
void read_patterns(uint32_t pattern_bytes) {
    if (pattern_bytes < PATTERN_DATA_BYTES) {
        read_module_bytes(pattern_data.data(), static_cast<uint16_t>(pattern_bytes));
        return;
    }
    read_module_bytes(pattern_data.data(), LARGEST_READ);
    read_module_bytes(pattern_data.data() + LARGEST_READ, 1);
    const uint32_t rest = pattern_bytes - PATTERN_DATA_BYTES;
    if (rest == 0) {
        read_module_bytes(pattern_data.data() + PATTERN_DATA_BYTES, 0);
    } else {
        skip_module_bytes(rest);
    }
}

// Sample i's bytes into DRAM at `dram_next_address`, with a copy of the last
// byte behind them. A sample longer than the staging buffer keeps its first
// 65008 bytes; one that no longer fits in the card's memory stays empty.
void load_sample_data(uint16_t i, uint16_t length_words) {
    const uint32_t file_bytes = 2u * length_words;
    const auto kept =
        static_cast<uint16_t>(std::min<uint32_t>(file_bytes, sample_staging_buffer.size()));
    if (dram_next_address + kept + 1u > GUS_DRAM_BYTES) {
        skip_module_bytes(file_bytes);
        return;
    }
    sample_length[i] = kept;
    read_module_bytes(sample_staging_buffer.data(), kept);
    skip_module_bytes(file_bytes - kept);
    sample_dram_address[i] = dram_next_address;
    uint32_t address = dram_next_address;
    for (uint16_t b = 0; b < kept; ++b) {
        write_dram_byte(address, sample_staging_buffer[b]);
        address = (address + 1) & CARD_ADDRESS_MASK;
    }
    write_dram_byte(address, sample_staging_buffer[kept - 1u]);
    dram_next_address = (dram_next_address + kept + 1u) & CARD_ADDRESS_MASK;
}

void load_sample(uint16_t i) {
    const uint8_t* record = &module_header[SAMPLE_RECORDS_OFFSET + SAMPLE_RECORD_BYTES * i];
    sample_length[i] = 0;
    const uint16_t length_words = big_endian_16(record + RECORD_LENGTH_OFFSET);
    if (length_words > 2) {
        load_sample_data(i, length_words);
    } else {
        // One or two words count as empty; their bytes are still in the file.
        skip_module_bytes(2u * length_words);
    }
    sample_finetune[i] = record[RECORD_FINETUNE_OFFSET];
    sample_volume[i] = record[RECORD_VOLUME_OFFSET];

    uint32_t loop_start = big_endian_16(record + RECORD_LOOP_START_OFFSET);
    uint32_t loop_length = big_endian_16(record + RECORD_LOOP_LENGTH_OFFSET);
    if (has_31_samples) {
        loop_start *= 2;
        loop_length *= 2;
    }
    // A loop that runs past the end ends at the end; one that starts past
    // the end is no loop at all.
    if (loop_start > sample_length[i]) {
        loop_start = 0;
        loop_length = 0;
    } else if (loop_start + loop_length > sample_length[i]) {
        loop_length = sample_length[i] - loop_start;
    }
    sample_loop_start[i] = static_cast<uint16_t>(loop_start);
    sample_loop_length[i] = static_cast<uint16_t>(loop_length);
}

}  // namespace

bool load_module_file(const char* file_name) {
    if (!open_module_file(file_name)) return false;
    parse_module();
    return close_module_file();
}

bool parse_module() {
    volume_scale = 64;
    read_module_bytes(module_header.data(), MODULE_HEADER_BYTES);
    channel_count = 4;

    uint16_t song_offset = OLD_SONG_LENGTH_OFFSET;
    uint16_t samples = OLD_SAMPLE_COUNT;
    const ModuleSignature* form = nullptr;
    for (const ModuleSignature& signature : MODULE_SIGNATURES) {
        if (std::memcmp(&module_header[SIGNATURE_OFFSET], signature.text.data(), 4) == 0) {
            form = &signature;
            break;
        }
    }
    if (form != nullptr) {
        channel_count = form->channel_count;
        volume_scale = form->volume_scale;
        has_31_samples = 1;
        song_offset = SONG_LENGTH_OFFSET;
        samples = SAMPLE_COUNT;
    } else {
        rewind_module_file();
        read_module_bytes(module_header.data(), OLD_MODULE_HEADER_BYTES);
        has_31_samples = 0;
    }

    song_length = module_header[song_offset];
    restart_position = module_header[song_offset + 1u];
    std::copy_n(&module_header[song_offset + 2u], ORDER_POSITIONS, order_table.begin());

    const uint32_t pattern_count = *std::max_element(order_table.begin(), order_table.end()) + 1u;
    read_patterns(pattern_count * ROWS_PER_PATTERN * NOTE_CELL_BYTES * channel_count);

    dram_next_address = 0;
    for (uint16_t i = 0; i < samples; ++i) load_sample(i);

    const auto& pans = data::CHANNEL_PAN[channel_count / 2 - 2];
    for (uint16_t k = 0; k < channel_count; ++k) {
        select_voice(static_cast<uint8_t>(k));
        write_register_8(REG_PAN, pans[k]);
    }
    return true;
}

bool open_module_file(const char* file_name) {
    const pc::dos::Result result = pc::dos::open_file(file_name, pc::dos::ACCESS_READ_ONLY);
    if (result.carry) {
        load_error = 1;
        return false;
    }
    module_file_handle = result.ax;
    return true;
}

void read_module_bytes(void* destination, uint16_t count) {
    pc::dos::read_file(module_file_handle, destination, count);
}

bool close_module_file() { return !pc::dos::close_file(module_file_handle).carry; }

void rewind_module_file() {
    pc::dos::set_file_position(module_file_handle, pc::dos::SEEK_FROM_START, 0);
}

}  // namespace player
