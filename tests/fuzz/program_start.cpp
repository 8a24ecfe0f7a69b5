/*
 * Gives each fuzz input the same start, whatever ran before it in the process. A target first
 * enters the scratch directory, then writes its input there by relative name, then resets the
 * machine and the globals. The directory is made once and shared by all inputs, while the globals
 * are reset for each one. A failure of this setup aborts the process, so it cannot pass for an
 * input that ran.
 */
#include "program_start.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "pc/machine.h"
#include "player/player_fixture.h"
#include "shell/data_file.h"
#include "shell/work_buffers.h"
#include "support/scripted_host.h"

namespace fuzzing {
namespace {

testing_host::ScriptedConsole console;
testing_host::RecordingDisplay display;
testing_host::RecordingSpeaker speaker;

// Call it straight after the failing call: perror reads errno, which a later call could overwrite.
[[noreturn]] void fail(const char* what) {
    std::perror(what);
    std::abort();
}

// Never destroyed, so that the exit handler that removes it can still read it.
const std::string* scratch_path = nullptr;

void remove_scratch_directory() {
    // With an error code the removal reports failure without throwing; an exception leaving an
    // exit handler would terminate the program.
    std::error_code ignored;
    std::filesystem::remove_all(*scratch_path, ignored);
}

const std::string& scratch_directory() {
    if (scratch_path == nullptr) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kelvora-fuzz-XXXXXX").string();
        // mkdtemp writes the final name over the X's in place, so the pattern is copied only
        // afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) fail("scratch directory");
        scratch_path = new std::string(pattern);
        std::atexit(remove_scratch_directory);
    }
    return *scratch_path;
}

}  // namespace

// Holds the old directory as an open descriptor, so that the destructor can return to it without
// knowing its path.
InScratchDirectory::InScratchDirectory()
    : previous_directory_(::open(".", O_RDONLY | O_DIRECTORY)) {
    if (previous_directory_ < 0 || ::chdir(scratch_directory().c_str()) != 0)
        fail("scratch directory");
}

InScratchDirectory::~InScratchDirectory() {
    if (::fchdir(previous_directory_) != 0) fail("back from the scratch directory");
    ::close(previous_directory_);
}

// Opening with "wb" truncates, so a short input keeps no tail of a longer one written before it.
// An empty input skips fwrite and leaves an empty file.
void write_input_file(const char* name, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(name, "wb");
    if (file == nullptr || (size > 0 && std::fwrite(data, 1, size, file) != size))
        fail("input file");
    std::fclose(file);
}

void start_fresh_program() {
    pc::power_on(console, display, speaker);
    player_testing::reset_player_globals();
    player::gus_base_port = 0x220;
    player::frequency_table.fill(0);
    player::module_header.fill(0);
    player::dram_next_address = 0;
    player::module_file_handle = 0;
    player::load_error = 0;
    player::rotation_task = {};
    player::morph_task = {};
    player::camera_task = {};
    player::bios_chain_countdown = 0;
    player::old_timer_vector = {};
    shell::data_file_handle = 0;
    // Stale contents here would let one input's result depend on the inputs run before it.
    for (auto* block :
         {&shell::big_buffer_1, &shell::big_buffer_2, &shell::big_buffer_3, &shell::big_buffer_4}) {
        block->fill(0);
    }
    for (auto* block : {&shell::morph_block_3, &shell::morph_block_4, &shell::morph_block_5}) {
        block->fill(0);
    }
    shell::scene_work_area.fill(0);
}

}  // namespace fuzzing
