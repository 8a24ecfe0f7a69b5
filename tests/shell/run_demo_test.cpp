// The run as a whole from the shell's side: the prompt, the logo's fade-in,
// the module failure, the data file's error exits and the normal end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "data/logo.h"
#include "pc/bios.h"
#include "pc/bios_video.h"
#include "pc/dos.h"
#include "pc/low_memory.h"
#include "pc/pit.h"
#include "pc/vga.h"
#include "player/card_driver.h"
#include "player/card_port.h"
#include "player/module_loader.h"
#include "player/player_state.h"
#include "player/timer_interrupt.h"
#include "shell/data_file.h"
#include "shell/error_exits.h"
#include "shell/logo_fade_in.h"
#include "shell/port_prompt.h"
#include "shell/run_demo.h"
#include "support/module_builder.h"
#include "support/scratch_directory.h"
#include "support/scripted_host.h"

namespace {

constexpr uint8_t TIMER_VECTOR = 8;

std::string without_dollar(const char* message) {
    const std::string text(message);
    return text.substr(0, text.find('$'));
}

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
    for (char key = '1'; key <= '5'; ++key) {
        machine.console.type(std::string(1, key));
        shell::ask_gus_port();
        EXPECT_EQ(player::gus_base_port, shell::GUS_PORT_CHOICES[key - '1']);
    }
}

TEST_F(Shell, LogoFadesInOverSixtyFourFrames) {
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_CHAINED_320X200);
    machine.display.keep_frames = true;
    shell::show_logo_fade_in();
    // Each step shows from the next retrace on, so the last frame composed
    // during the fade shows step 1 and the one 63 before it step 63.
    const auto brightest = [](const testing_host::RecordingDisplay::KeptFrame& frame) {
        return *std::max_element(frame.rgb.begin(), frame.rgb.end());
    };
    const auto& frames = machine.display.frames;
    ASSERT_GE(frames.size(), 64u);
    const size_t first_step = frames.size() - 63;
    for (size_t step = 0; step < 4; ++step) EXPECT_EQ(brightest(frames[first_step + step]), 0);
    EXPECT_EQ(brightest(frames[first_step + 4]), (255 + 31) / 63);  // component 1
    for (int colour = 0; colour < 256; ++colour) {
        const pc::DacColour dac = pc::vga_dac_colour(static_cast<uint8_t>(colour));
        ASSERT_EQ(dac.red, data::LOGO_IMAGE.palette[3 * colour]) << colour;
        ASSERT_EQ(dac.green, data::LOGO_IMAGE.palette[3 * colour + 1]) << colour;
        ASSERT_EQ(dac.blue, data::LOGO_IMAGE.palette[3 * colour + 2]) << colour;
    }
    // The logo's first byte sits at offset 50 * 320 + 75 of the screen.
    const size_t first = 16075;
    EXPECT_EQ(pc::vga_plane_byte(first % 4, static_cast<uint16_t>(first & ~3u)),
              data::LOGO_IMAGE.pixels[0]);
}

TEST_F(Shell, MissingModuleShowsThePlayerErrorAndTouchesNoVector) {
    machine.console.type("5");
    const pc::FarAddress timer_vector = pc::read_interrupt_vector(TIMER_VECTOR);
    run_to_dos_exit();
    EXPECT_EQ(machine.console.screen_text, without_dollar(shell::PLAYER_ERROR_MESSAGE));
    EXPECT_EQ(pc::read_interrupt_vector(TIMER_VECTOR), timer_vector);
    EXPECT_EQ(pc::pit_divisor(), pc::PIT_DEFAULT_DIVISOR);
    EXPECT_EQ(machine.display.text_mode_sets, 2);
}

TEST_F(Shell, MissingDataFileStopsTheMusicAndShowsCodeTwo) {
    write_quiet_module(directory);
    machine.console.type("5");
    run_to_dos_exit();
    const std::string message = without_dollar(shell::OPEN_ERROR_MESSAGE);
    EXPECT_EQ(machine.console.screen_text, message);
    EXPECT_EQ(message.back(), '2');
    EXPECT_NE(message.find("B\x92" "D Or MiZZinG"), std::string::npos);
    EXPECT_EQ(pc::read_interrupt_vector(TIMER_VECTOR), pc::bios::TIMER_HANDLER_ADDRESS);
    EXPECT_EQ(pc::pit_divisor(), pc::PIT_DEFAULT_DIVISOR);
}

TEST_F(Shell, ErrorCharacterIsTheCodePlusThirtyHex) {
    struct Case {
        uint16_t code;
        char shown;
    };
    for (const Case c : {Case{5, '5'}, Case{0x0C, '<'}, Case{0x0106, '6'}}) {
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
        const std::string message = without_dollar(shell::READ_ERROR_MESSAGE);
        EXPECT_EQ(message.back(), c.shown);
        EXPECT_EQ(machine.console.screen_text, message);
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

}  // namespace
