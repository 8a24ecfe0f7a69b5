// Writes the fuzzers' seed inputs: a few small modules of every form with the
// effects the engine knows, and a few short data files. Usage:
// fuzz_seed_maker <module corpus folder> <data-file corpus folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/module_builder.h"

namespace {

using testing_host::Cell;
using testing_host::ModuleBuilder;
using testing_host::words;

// Binary mode keeps newline bytes in the data from being translated on platforms that do so.
void write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every effect and extended effect once, with notes and samples around them.
ModuleBuilder every_effect(const std::string& signature, uint16_t channels) {
    ModuleBuilder module(signature, channels);
    module.song({0, 1, 0}, 3, 1)
        .sample(1, words(200, 64, 0, 10, 100))
        .sample(2, words(50, 40, 9))
        .sample(3, words(2))
        .sample(4, words(300, 64, 15, 250, 100));
    // The row counts on through both loops and the cells after them: effects take rows 0 to 15,
    // extended effects 16 to 31, and the two tempo cells 32 and 33.
    uint16_t row = 0;
    for (uint8_t effect = 0; effect < 16; ++effect) {
        // The modulo keeps the channel valid for every channel count: with 4 channels, effect 6
        // lands in channel 2 and plays sample 3.
        module.cell(0, row++, effect % channels,
                    Cell{static_cast<uint16_t>(effect % 4 + 1), 428, effect, 0x37});
    }
    for (uint8_t sub = 0; sub < 16; ++sub) {
        // The extended effect goes in the high half of the parameter and the value 3 in the low
        // half: sub 10 gives 0xA3.
        module.cell(0, row++, sub % channels,
                    Cell{2, 856, 0xE, static_cast<uint8_t>(sub << 4 | 3)});
    }
    module.cell(0, row++, 0, Cell{1, 113, 0xF, 0x01});
    module.cell(0, row++, 1 % channels, Cell{0, 0, 0xF, 0xFF});
    module.cell(1, 0, 0, Cell{4, 214, 0x9, 0xFF});
    // Values at or past the edge: the highest sample number, though only 1 to 4 are added, the
    // largest 12-bit period, and a pattern break whose digits read as 5 * 10 + 15 = 65, past the
    // last row, 63.
    module.cell(1, 1, 0, Cell{31, 4095, 0xD, 0x5F});
    return module;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <module corpus> <data-file corpus>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path modules = argv[1];
    const std::filesystem::path data_files = argv[2];
    std::filesystem::create_directories(modules);
    std::filesystem::create_directories(data_files);

    write(modules / "mk", every_effect("M.K.", 4).bytes());
    write(modules / "6chn", every_effect("6CHN", 6).bytes());
    write(modules / "8chn", every_effect("8CHN", 8).bytes());
    write(modules / "fifteen", every_effect("", 4).bytes());
    ModuleBuilder crowded;
    // The cell is the last one of a 64-pattern, four-channel module, and its jump goes to position
    // 127 in a song of two.
    crowded.song({63, 0}, 2).sample(1, words(40000)).cell(63, 63, 3, Cell{1, 428, 0xB, 0x7F});
    write(modules / "crowded", crowded.bytes());

    write(data_files / "empty", "");
    write(data_files / "one_set", std::string(21600, '\x7f'));
    // Three sets of 21600 bytes and 768 bytes of palette, with no picture pixels after them.
    std::string sets(64800 + 768, '\0');
    // A fixed formula gives the same seed on each run; bytes step by 4 or 5 and wrap at 256, so
    // index 8 holds 37 and index 100 holds 462 - 256 = 206.
    for (size_t i = 0; i < sets.size(); ++i) sets[i] = static_cast<char>(i * 37 >> 3);
    write(data_files / "sets_and_palette", sets);
    return 0;
}
