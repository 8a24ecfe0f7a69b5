// The run as a whole from the shell's side: the prompt, the logo's fade-in,
// the module failure, the data file's error exits and the normal end.
#include "shell/run_demo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "data/logo.h"
#include "pc/bios.h"
#include "pc/bios_video.h"
#include "pc/dos.h"
#include "pc/low_memory.h"
#include "pc/pit.h"
#include "pc/ports.h"
#include "pc/vga.h"
#include "pc/video_memory.h"
#include "player/card_driver.h"
#include "player/card_port.h"
#include "player/module_loader.h"
#include "player/player_state.h"
#include "player/timer_interrupt.h"
#include "shell/data_file.h"
#include "shell/error_exits.h"
#include "shell/logo_fade_in.h"
#include "shell/port_prompt.h"
#include "support/module_builder.h"
#include "support/scratch_directory.h"
#include "support/scripted_host.h"

namespace {

constexpr uint8_t TIMER_VECTOR = 8;

// Runs the program's entry to its end through DOS.
void run_to_dos_exit() {
    try {
        shell::run_demo();
    } catch (const pc::dos::ProgramEnded&) {
        return;
    }
}

// A module that plays one silent row after another and never gives a cue.
void write_quiet_module(const testing_host::ScratchDirectory& directory) {
    testing_host::ModuleBuilder module;
    module.song({0}, 1).sample(1, testing_host::words(100));
    module.write(directory);
}

class Shell : public ::testing::Test {
  protected:
    testing_host::ScriptedPc machine;
    testing_host::ScratchDirectory directory;
};

TEST_F(Shell, PromptIgnoresOtherKeysAndTakesTheChosenPort) {
    machine.console.type("A06\r");
    machine.console.keys.push_back({0, 0x48});  // up arrow
    machine.console.keys.push_back({0xE0, 0x50});
    machine.console.type("5");
    shell::ask_gus_port();
    EXPECT_EQ(player::gus_base_port, 0x250);
    EXPECT_TRUE(machine.console.keys.empty());
    EXPECT_EQ(machine.console.screen_text,
              "If Ya DoNt HaVE a GrAViZ UlTrA ZoUnD..\r\nJuZt EnTeR 5 ..UsUallY DoeSnT CrAscH..\r\n"
              "\r\n1: 210h\r\n2: 220h\r\n3: 230h\r\n4: 240h\r\n5: 250h\r\n\r\n?");
}

TEST_F(Shell, EveryKeyOneToFiveSelectsItsPort) {
    const uint16_t ports[] = {0x210, 0x220, 0x230, 0x240, 0x250};
    for (char key = '1'; key <= '5'; ++key) {
        machine.console.type(std::string(1, key));
        shell::ask_gus_port();
        EXPECT_EQ(player::gus_base_port, ports[key - '1']) << key;
    }
}

// What the screen holds with the logo in place under a palette: the logo's
// rows at 50..125, columns 75..245, colour 0 everywhere else.
uint8_t logo_screen_colour(int x, int y) {
    if (y < 50 || y >= 50 + 76 || x < 75 || x >= 75 + 171) return 0;
    return data::LOGO_IMAGE.pixels[(y - 50) * 171 + (x - 75)];
}

uint8_t eight_bit(int component) { return static_cast<uint8_t>((component * 255 + 31) / 63); }

TEST_F(Shell, LogoFadesInOverSixtyFourFrames) {
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_CHAINED_320X200);
    machine.display.keep_frames = true;
    const uint64_t frames_before = pc::vga_frame_count();
    shell::show_logo_fade_in();
    // One retrace before the blanking, then one per step.
    ASSERT_EQ(pc::vga_frame_count() - frames_before, 65u);
    // Each retrace shows what was written after the one before: frame 1 the
    // blanked palette, frame 2 + j the step s = 63 - j. The last step (s = 0)
    // is in the DAC when the fade returns.
    const auto& frames = machine.display.frames;
    ASSERT_EQ(frames.size(), 65u);
    const auto& palette = data::LOGO_IMAGE.palette;
    for (size_t frame = 1; frame < frames.size(); ++frame) {
        const int s = frame == 1 ? 64 : 65 - static_cast<int>(frame);
        const std::vector<uint8_t>& rgb = frames[frame].rgb;
        ASSERT_EQ(rgb.size(), 320u * 200 * 3);
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                const uint8_t colour = logo_screen_colour(x, y);
                for (int c = 0; c < 3; ++c) {
                    const int faded = std::max(palette[3 * colour + c] - s, 0);
                    ASSERT_EQ(rgb[(y * 320 + x) * 3 + c], eight_bit(faded))
                        << "frame " << frame << " x " << x << " y " << y;
                }
            }
        }
    }
    // The carried logo: black for the steps 63 to 60, the brightest
    // components at 1 from the fifth.
    const auto brightest = [&](size_t frame) {
        return *std::max_element(frames[frame].rgb.begin(), frames[frame].rgb.end());
    };
    for (size_t frame = 2; frame < 6; ++frame) EXPECT_EQ(brightest(frame), 0) << frame;
    EXPECT_EQ(brightest(6), eight_bit(1));
    for (int colour = 0; colour < 256; ++colour) {
        const pc::DacColour dac = pc::vga_dac_colour(static_cast<uint8_t>(colour));
        ASSERT_EQ(dac.red, palette[3 * colour]) << colour;
        ASSERT_EQ(dac.green, palette[3 * colour + 1]) << colour;
        ASSERT_EQ(dac.blue, palette[3 * colour + 2]) << colour;
    }
}

// On a screen of colour 255 in white, the blanking makes every colour black
// and the copy covers exactly columns 75 to 245 of rows 50 to 125.
TEST_F(Shell, LogoCopyCoversItsRectangleAndTheBlankingEveryColour) {
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_CHAINED_320X200);
    pc::fill_video_8(0, 255, 64000);
    pc::outb(pc::DAC_WRITE_INDEX, 255);
    for (int c = 0; c < 3; ++c) pc::outb(pc::DAC_DATA, 63);
    machine.display.keep_frames = true;
    shell::show_logo_fade_in();
    const auto& frames = machine.display.frames;
    ASSERT_GE(frames.size(), 2u);
    EXPECT_TRUE(
        std::all_of(frames[1].rgb.begin(), frames[1].rgb.end(), [](uint8_t v) { return v == 0; }));
    struct Case {
        int x, y;
        bool logo;
    };
    const Case cases[] = {
        {75, 50, true},  {74, 50, false},  {75, 49, false},  {245, 50, true},   {246, 50, false},
        {75, 125, true}, {75, 126, false}, {245, 125, true}, {246, 125, false}, {245, 126, false},
    };
    for (const Case& c : cases) {
        const uint8_t expected =
            c.logo ? data::LOGO_IMAGE.pixels[(c.y - 50) * 171 + (c.x - 75)] : uint8_t{255};
        EXPECT_EQ(pc::read_video_8(static_cast<uint16_t>(c.y * 320 + c.x)), expected)
            << c.x << "," << c.y;
    }
}

TEST_F(Shell, MissingModuleShowsThePlayerErrorAndTouchesNoVector) {
    machine.console.type("5");
    const pc::FarAddress timer_vector = pc::read_interrupt_vector(TIMER_VECTOR);
    run_to_dos_exit();
    EXPECT_EQ(machine.console.screen_text,
              "ERRRRoR!: GUS Init FaILeD oR KeLvOrA.MoD is missing!\r\n\r\n");
    EXPECT_EQ(pc::read_interrupt_vector(TIMER_VECTOR), timer_vector);
    EXPECT_EQ(pc::pit_divisor(), pc::PIT_DEFAULT_DIVISOR);
    EXPECT_EQ(machine.display.text_mode_sets, 2);
}

TEST_F(Shell, DataFileThatWillNotOpenStopsTheMusicAndShowsItsCode) {
    struct Case {
        const char* name;
        bool directory_in_its_place;
        char shown;
    };
    const Case cases[] = {{"missing: file not found", false, '2'},
                          {"a directory: access denied", true, '5'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_host::ScriptedPc fresh;
        testing_host::ScratchDirectory scratch;
        write_quiet_module(scratch);
        if (c.directory_in_its_place)
            std::filesystem::create_directory(scratch.path() / "KELVORA.DAT");
        fresh.console.type("5");
        run_to_dos_exit();
        EXPECT_EQ(fresh.console.screen_text,
                  std::string("\r\nB\x92"
                              "D Or MiZZinG KeLvOrA.DaT ! DoZERRoRCoDe: ") +
                      c.shown);
        EXPECT_EQ(pc::read_interrupt_vector(TIMER_VECTOR), pc::bios::TIMER_HANDLER_ADDRESS);
        EXPECT_EQ(pc::pit_divisor(), pc::PIT_DEFAULT_DIVISOR);
    }
}

TEST_F(Shell, ErrorCharacterIsTheCodePlusThirtyHex) {
    struct Case {
        uint16_t code;
        char shown;
    };
    // Codes 0 to 9 give the digits, 10 and more what follows "9"; only the
    // low byte counts, and the sum is one byte.
    for (const Case c : {Case{0, '0'}, Case{5, '5'}, Case{9, '9'}, Case{0x0A, ':'}, Case{0x0C, '<'},
                         Case{0xFF, '/'}, Case{0x0106, '6'}}) {
        testing_host::ScratchDirectory scratch;
        write_quiet_module(scratch);
        scratch.write_file("KELVORA.DAT", std::string(100, 'x'));
        machine.console.type("1");
        shell::ask_gus_port();
        player::init_gus();
        player::reset_song_position();
        ASSERT_TRUE(player::load_module_file(shell::MODULE_FILE_NAME));
        player::start_player();
        shell::open_data_file();
        pc::dos::fail_next_read(c.code);
        uint8_t buffer[16];
        try {
            shell::read_data_file(buffer, sizeof buffer);
            FAIL() << "the read error did not end the run";
        } catch (const pc::dos::ProgramEnded&) {
        }
        EXPECT_EQ(
            machine.console.screen_text,
            std::string("ERRRRoR EnCouNtErEd iN fiLE KeLvOrA.DaT ! DoZERRoRCoDe: ") + c.shown);
        EXPECT_EQ(pc::pit_divisor(), pc::PIT_DEFAULT_DIVISOR);
    }
}

TEST_F(Shell, ShortDataFileIsNoErrorAndLeavesTheRestOfABuffer) {
    directory.write_file("KELVORA.DAT", std::string(21600, '\x11'));
    shell::open_data_file();
    uint8_t first[21600] = {};
    uint8_t second[64];
    std::fill(std::begin(second), std::end(second), 0x77);
    shell::read_data_file(first, sizeof first);
    shell::read_data_file(second, sizeof second);
    EXPECT_EQ(first[21599], 0x11);
    EXPECT_EQ(second[0], 0x77);
    EXPECT_TRUE(machine.console.screen_text.empty());
}

// The thirteen reads of the layout, in order, on files shorter than it, as
// long and longer: every destination gets the file's bytes at its chunk's
// offset as far as the file reaches and keeps the rest; no read is an error.
TEST_F(Shell, ThirteenReadsTakeTheLayoutAsFarAsTheFileReaches) {
    constexpr uint16_t READS[] = {21600, 21600, 21600, 768,   16000, 16000, 16000,
                                  16000, 768,   16000, 16000, 16000, 16000};
    constexpr uint8_t KEPT = 0x77;  // no byte of the file has this value
    const auto file_byte = [](uint32_t offset) { return static_cast<char>(offset % 119); };
    for (const uint32_t length : {21600u, 194335u, 194336u, 194337u}) {
        SCOPED_TRACE(length);
        testing_host::ScriptedPc fresh;
        testing_host::ScratchDirectory scratch;
        std::string bytes(length, '\0');
        for (uint32_t i = 0; i < length; ++i) bytes[i] = file_byte(i);
        scratch.write_file("KELVORA.DAT", bytes);
        shell::open_data_file();
        std::vector<uint8_t> destination;
        uint32_t offset = 0;
        for (const uint16_t count : READS) {
            destination.assign(count, KEPT);
            shell::read_data_file(destination.data(), count);
            for (uint32_t i = 0; i < count; ++i, ++offset) {
                const uint8_t expected =
                    offset < length ? static_cast<uint8_t>(file_byte(offset)) : KEPT;
                ASSERT_EQ(destination[i], expected) << "file offset " << offset;
            }
        }
        EXPECT_EQ(offset, 194336u);
        EXPECT_TRUE(fresh.console.screen_text.empty());
    }
}

}  // namespace
