// The two still pictures: what reaches the screen and the DAC, and which cues
// move the second one on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "pc/bios_video.h"
#include "pc/clock.h"
#include "pc/vga.h"
#include "pc/video_memory.h"
#include "player/player_state.h"
#include "scenes/pictures/still_pictures.h"
#include "shell/data_file.h"
#include "shell/video_toolkit.h"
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
// The second palette's red lies above the first one's in the darker half, so
// only a fade from white reaches it.
uint8_t palette_component(int picture, uint32_t colour, uint32_t channel) {
    const uint32_t level = colour >> 2;
    if (picture == 0) return static_cast<uint8_t>(channel == 2 ? 63 - level : level);
    return static_cast<uint8_t>(channel == 0 ? 63 - level : (channel == 1 ? level / 2 : 0));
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
constexpr uint32_t FADE_DOWN_STEPS = 32;
constexpr double FRAME_NS = 1e9 / 70.086;

using Frames = std::vector<testing_host::RecordingDisplay::KeptFrame>;

// The screen showing a picture with its colours after change(component).
template <typename Change>
std::vector<uint8_t> screen_of(int picture, Change change) {
    std::vector<uint8_t> rgb(3 * scenes::PICTURE_PIXEL_BYTES);
    for (uint32_t i = 0; i < scenes::PICTURE_PIXEL_BYTES; ++i) {
        for (uint32_t channel = 0; channel < 3; ++channel) {
            rgb[3 * i + channel] =
                to_8_bit(change(palette_component(picture, picture_pixel(picture, i), channel)));
        }
    }
    return rgb;
}
std::vector<uint8_t> screen_of(int picture) {
    return screen_of(picture, [](uint8_t v) { return v; });
}

bool all_white(const testing_host::RecordingDisplay::KeptFrame& frame) {
    return std::all_of(frame.rgb.begin(), frame.rgb.end(), [](uint8_t v) { return v == 255; });
}

// The last frame before the given time.
size_t last_frame_before(const Frames& frames, uint64_t time_ns) {
    size_t last = 0;
    for (size_t k = 0; k < frames.size(); ++k) {
        if (frames[k].time_ns < time_ns) last = k;
    }
    return last;
}

// The last all-white frame from `from` on; frames.size() if there is none.
size_t last_white_frame(const Frames& frames, size_t from) {
    size_t white = frames.size();
    for (size_t k = from; k < frames.size(); ++k) {
        if (all_white(frames[k])) white = k;
    }
    return white;
}

// From the white frame on, each frame lowers every component by 2 until it
// reaches the picture's own; the 32nd shows the picture in its colours.
void expect_fade_in_from_white(const Frames& frames, size_t white, int picture) {
    ASSERT_LT(white, frames.size()) << "no white frame";
    ASSERT_LT(white + FADE_DOWN_STEPS, frames.size());
    const uint8_t colour = picture_pixel(picture, 0);
    for (uint32_t step = 1; step <= FADE_DOWN_STEPS; ++step) {
        for (uint32_t channel = 0; channel < 3; ++channel) {
            const int target = palette_component(picture, colour, channel);
            const int level = std::max(63 - 2 * static_cast<int>(step), target);
            ASSERT_EQ(frames[white + step].rgb[channel], to_8_bit(static_cast<uint8_t>(level)))
                << "step " << step << " channel " << channel;
        }
    }
    EXPECT_TRUE(frames[white + FADE_DOWN_STEPS].rgb == screen_of(picture));
}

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

TEST_F(StillPictures, FirstPictureTurnsWhiteThenFadesInWithoutACue) {
    machine.display.keep_frames = true;
    scenes::show_first_picture();
    EXPECT_EQ(player::music_sync, 0);
    shell::wait_vertical_retrace();  // the frame that shows the last step
    const Frames& frames = machine.display.frames;
    // White stays while the pixels are read, which takes more than a frame.
    const size_t white = last_white_frame(frames, 0);
    ASSERT_LT(white, frames.size());
    ASSERT_GE(white, 1u);
    EXPECT_TRUE(all_white(frames[white - 1]));
    expect_fade_in_from_white(frames, white, 0);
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
    const uint64_t cue_11_ns = testing_host::cue_change_time_ns(0);
    const uint64_t cue_13_ns = testing_host::cue_change_time_ns(2);
    ASSERT_NE(cue_13_ns, 0u);
    const Frames& frames = machine.display.frames;

    // The first picture stands until cue 11; then the screen turns white at
    // the next retrace, the pixels having been read on cue 10, and the second
    // picture fades in from white.
    const size_t before_11 = last_frame_before(frames, cue_11_ns);
    EXPECT_TRUE(frames[before_11].rgb == screen_of(0));
    const size_t white = last_white_frame(frames, before_11 + 1);
    ASSERT_LT(white, frames.size());
    EXPECT_LE(frames[white].time_ns - cue_11_ns, 2 * FRAME_NS);
    expect_fade_in_from_white(frames, white, 1);

    // The second picture stands until cue 13; then its colours are inverted
    // at once and fade to black, one step a frame.
    const size_t before_13 = last_frame_before(frames, cue_13_ns);
    EXPECT_TRUE(frames[before_13].rgb == screen_of(1));
    size_t flash = before_13 + 1;
    while (flash < frames.size() && frames[flash].rgb == screen_of(1)) ++flash;
    ASSERT_LT(flash + 63, frames.size());
    EXPECT_LE(frames[flash].time_ns - cue_13_ns, 2 * FRAME_NS);
    EXPECT_TRUE(frames[flash].rgb == screen_of(1, [](uint8_t v) { return uint8_t(63 - v); }));
    EXPECT_TRUE(frames[flash + 20].rgb ==
                screen_of(1, [](uint8_t v) { return uint8_t(std::max(63 - v - 20, 0)); }));
    EXPECT_TRUE(std::all_of(frames[flash + 63].rgb.begin(), frames[flash + 63].rgb.end(),
                            [](uint8_t v) { return v == 0; }));
    // The flash and the fade to black take 66 frames after cue 13.
    EXPECT_NEAR(static_cast<double>(end_ns - cue_13_ns), 66 * 14.268e6, 14.3e6);

    for (uint32_t c = 0; c < 256; ++c) {
        ASSERT_EQ(pc::vga_dac_colour(static_cast<uint8_t>(c)), pc::DacColour{}) << "colour " << c;
    }
    for (uint32_t i = 0; i < scenes::PICTURE_PIXEL_BYTES; ++i) {
        ASSERT_EQ(pc::read_video_8(static_cast<uint16_t>(i)), 0) << "pixel " << i;
    }
}

}  // namespace
