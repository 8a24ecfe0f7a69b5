// Any bytes as KELVORA.DAT: opened as the sequence opens it while the music
// plays, then read chunk by chunk into the blocks the scenes read it into.
#include <cstddef>
#include <cstdint>

#include "pc/dos.h"
#include "player/card_driver.h"
#include "player/player_state.h"
#include "player/timer_interrupt.h"
#include "program_start.h"
#include "shell/data_file.h"
#include "shell/work_buffers.h"

namespace {

constexpr uint16_t DOT_SET_BYTES = 21600;
constexpr uint16_t PALETTE_BYTES = 768;
constexpr uint16_t PIXEL_READ_BYTES = 16000;
constexpr int PIXEL_READS = 4;

void read_picture() {
    shell::read_data_file(shell::big_buffer_1.data(), PALETTE_BYTES);
    for (int i = 0; i < PIXEL_READS; ++i) {
        shell::read_data_file(shell::big_buffer_2.data() + i * PIXEL_READ_BYTES, PIXEL_READ_BYTES);
    }
}

void read_whole_file() {
    shell::open_data_file();
    shell::read_data_file(shell::big_buffer_4.data(), DOT_SET_BYTES);
    shell::read_data_file(shell::big_buffer_1.data(), DOT_SET_BYTES);
    shell::read_data_file(shell::big_buffer_1.data() + DOT_SET_BYTES, DOT_SET_BYTES);
    read_picture();
    read_picture();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzing::InScratchDirectory in_scratch_directory;
    fuzzing::write_input_file("KELVORA.DAT", data, size);
    fuzzing::start_fresh_program();
    player::init_gus();
    player::reset_song_position();
    player::start_player();
    try {
        read_whole_file();
    } catch (const pc::dos::ProgramEnded&) {
        return 0;
    }
    player::stop_player();
    return 0;
}
