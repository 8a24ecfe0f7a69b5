// The two still pictures: what reaches the screen and the DAC, and which cues
// move the second one on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "pc/bios_video.h"
#include "pc/clock.h"
#include "pc/vga.h"
#include "pc/video_memory.h"
#include "player/player_state.h"
#include "scenes/pictures/still_pictures.h"
#include "shell/data_file.h"
#include "shell/work_buffers.h"
#include "support/cue_script.h"
#include "support/scratch_directory.h"
#include "support/scripted_host.h"

namespace {

constexpr uint16_t DOT_SET_BYTES = 21600;
constexpr uint16_t WIDTH = 320;

// Gradients, different in the two pictures, with no pixel 0 at the corners.
uint8_t picture_pixel(int picture, uint32_t i) {
    const uint32_t x = i % WIDTH, y = i / WIDTH;
    return static_cast<uint8_t>(picture == 0 ? x + y + 1 : 2 * x + y + 5);
}
uint8_t palette_component(int picture, uint32_t colour, uint32_t channel) {
    const uint32_t level = colour >> 2;
    if (picture == 0) return static_cast<uint8_t>(channel == 2 ? 63 - level : level);
    return static_cast<uint8_t>(channel == 0 ? level : (channel == 1 ? level / 2 : 0));
}

// A data file with zero dot sets and the two gradient pictures.
std::string gradient_data_file() {
    std::string bytes(3 * DOT_SET_BYTES, '\0');
    for (int picture = 0; picture < 2; ++picture) {
        for (uint32_t c = 0; c < 256; ++c) {
            for (uint32_t channel = 0; channel < 3; ++channel) {
                bytes.push_back(static_cast<char>(palette_component(picture, c, channel)));
            }
        }
        for (uint32_t i = 0; i < scenes::PICTURE_PIXEL_BYTES; ++i) {
            bytes.push_back(static_cast<char>(picture_pixel(picture, i)));
        }
    }
    return bytes;
}

uint8_t to_8_bit(uint8_t component) { return static_cast<uint8_t>((component * 255u + 31u) / 63u); }

constexpr std::array<uint32_t, 4> CORNER_PIXELS{0, 319, 63680, 63999};

class StillPictures : public ::testing::Test {
  protected:
    void SetUp() override {
        directory.write_file("KELVORA.DAT", gradient_data_file());
        pc::bios::set_video_mode(pc::bios::VIDEO_MODE_CHAINED_320X200);
        shell::open_data_file();
        // The dot scene's three reads come first.
        for (int set = 0; set < 3; ++set)
            shell::read_data_file(shell::big_buffer_4.data(), DOT_SET_BYTES);
    }

    void expect_dac_holds_palette(int picture) {
        for (uint32_t c = 0; c < 256; ++c) {
            const pc::DacColour colour = pc::vga_dac_colour(static_cast<uint8_t>(c));
            ASSERT_EQ(colour, (pc::DacColour{palette_component(picture, c, 0),
                                             palette_component(picture, c, 1),
                                             palette_component(picture, c, 2)}))
                << "colour " << c;
        }
    }

    testing_host::ScriptedPc machine;
    testing_host::ScratchDirectory directory;
};

TEST_F(StillPictures, FirstPictureTurnsWhiteThenShowsWithItsPaletteWithoutACue) {
    machine.display.keep_frames = true;
    scenes::show_first_picture();
    EXPECT_EQ(player::music_sync, 0);
    // White is shown while the pixels are read.
    EXPECT_TRUE(std::any_of(machine.display.frames.begin(), machine.display.frames.end(),
                            [](const auto& frame) {
                                return std::all_of(frame.rgb.begin(), frame.rgb.end(),
                                                   [](uint8_t v) { return v == 255; });
                            }));
    for (const uint32_t i : CORNER_PIXELS) {
        EXPECT_EQ(pc::read_video_8(static_cast<uint16_t>(i)), picture_pixel(0, i)) << "pixel " << i;
    }
    expect_dac_holds_palette(0);
}

// Cue 10 is already current, 12 comes between 11 and 13.
TEST_F(StillPictures, SecondPictureGoesOnCues10_11_13AndIgnores12) {
    machine.display.keep_frames = true;
    scenes::show_first_picture();
    player::music_sync = 10;
    testing_host::start_cue_script({{3, 11}, {25, 12}, {50, 13}}, 400);
    ASSERT_NO_THROW(scenes::show_second_picture());
    const uint64_t end_ns = pc::now_ns();
    const uint64_t cue_13_ns = testing_host::cue_change_time_ns(2);
    ASSERT_NE(cue_13_ns, 0u);
    // The flash and the fade to black take 66 frames after cue 13.
    EXPECT_NEAR(static_cast<double>(end_ns - cue_13_ns), 66 * 14.268e6, 14.3e6);

    // The last frame before cue 13 shows the second picture in its colours.
    const testing_host::RecordingDisplay::KeptFrame* before_13 = nullptr;
    for (const auto& frame : machine.display.frames) {
        if (frame.time_ns < cue_13_ns) before_13 = &frame;
    }
    ASSERT_NE(before_13, nullptr);
    ASSERT_EQ(before_13->height, 200);
    for (const uint32_t i : CORNER_PIXELS) {
        const uint8_t colour = picture_pixel(1, i);
        for (uint32_t channel = 0; channel < 3; ++channel) {
            EXPECT_EQ(before_13->rgb[3 * i + channel],
                      to_8_bit(palette_component(1, colour, channel)))
                << "pixel " << i << " channel " << channel;
        }
    }

    for (uint32_t c = 0; c < 256; ++c) {
        ASSERT_EQ(pc::vga_dac_colour(static_cast<uint8_t>(c)), pc::DacColour{}) << "colour " << c;
    }
    for (uint32_t i = 0; i < scenes::PICTURE_PIXEL_BYTES; ++i) {
        ASSERT_EQ(pc::read_video_8(static_cast<uint16_t>(i)), 0) << "pixel " << i;
    }
}

}  // namespace
