// The ball scene: its carried tables, the disc outline, the chain's positions
// and the frames it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <vector>

#include "data/ball_tables.h"
#include "pc/bios_video.h"
#include "pc/machine.h"
#include "pc/ports.h"
#include "pc/vga.h"
#include "player/player_state.h"
#include "scenes/balls/ball_scene.h"
#include "support/scripted_host.h"

namespace {

TEST(BallTables, ProfileAndWavesFollowTheirFormulas) {
    for (int i = 0; i < 32; ++i) {
        // The profile gives the first covered row in each of the left 32 of a disc's 64 columns.
        // Entry 0 has rest = 992.25 - 961 = 31.25, and 32 - 5.59 rounds down to 26; entry 31 gives
        // 32 - 31.5 = 0.5, so 0.
        const double rest = 31.5 * 31.5 - (31.0 - i) * (31.0 - i);
        EXPECT_EQ(data::BALL_PROFILE[i], static_cast<int>(std::floor(32.0 - std::sqrt(rest)))) << i;
    }
    for (int k = 0; k < 360; ++k) {
        // The narrowing to float matters at 180 degrees. The nearest float lies just above pi, so
        // the sine is slightly negative and truncation turns 63.99999 into 63; in double it would
        // be slightly positive and give 64.
        const double s = std::sin(static_cast<float>(k * std::numbers::pi / 180.0));
        EXPECT_EQ(data::BALL_X_WAVE[k], static_cast<int>(std::trunc(64 + 63.5 * s))) << k;
        EXPECT_EQ(data::BALL_Y_WAVE[k], static_cast<int>(std::trunc(34 + 33.5 * s))) << k;
    }
    const int entries[][3] = {{0, 64, 34}, {90, 127, 67}, {180, 63, 33}, {270, 0, 0}};
    for (const auto& [k, x, y] : entries) {
        EXPECT_EQ(data::BALL_X_WAVE[k], x) << k;
        EXPECT_EQ(data::BALL_Y_WAVE[k], y) << k;
    }
}

TEST(BallOutline, TableMarksEachColumnsTopAndTheRowBelowItsBottom) {
    std::fill(scenes::plane_images.begin(), scenes::plane_images.end(), uint8_t{0xFF});
    scenes::build_ball_outline();
    const int rows[][3] = {{0, 26, 38}, {1, 22, 42},  {31, 0, 64},
                           {32, 0, 64}, {62, 22, 42}, {63, 26, 38}};
    for (const auto& [column, top, bottom] : rows) {
        const scenes::BallOutlineEntry entry = scenes::ball_outline_entry(column);
        // A mark is a byte offset at 40 bytes per row. Column 0 covers rows 26 to 37, so its marks
        // are 1040 and 1520: a fill that XORs each row into the next switches on at row 26 and off
        // again at row 38.
        EXPECT_EQ(entry.top_mark, 40 * top) << column;
        EXPECT_EQ(entry.bottom_mark, 40 * bottom) << column;
    }
    // The plane-0 image and the rest of the plane-1 image are cleared.
    EXPECT_TRUE(std::all_of(scenes::plane_0_image.begin(), scenes::plane_0_image.end(),
                            [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(scenes::plane_1_image.begin() + 256, scenes::plane_1_image.end(),
                            [](uint8_t b) { return b == 0; }));
}

TEST(BallOutline, DiscAtBitIndex7CrossesIntoTheNextByte) {
    scenes::build_ball_outline();
    // The arguments are the byte and the bit index of the disc's top left corner. At bit index 7
    // column 0 is pixel 7, the last bit of byte 0, and column 1 is pixel 8, the first bit of byte
    // 1.
    scenes::xor_ball_outline(0, 7);
    const auto& image = scenes::plane_0_image;
    EXPECT_EQ(image[40 * 26], 0x01);
    EXPECT_EQ(image[40 * 38], 0x01);
    EXPECT_EQ(image[40 * 22 + 1], 0x80);
    EXPECT_EQ(image[40 * 42 + 1], 0x80);
    EXPECT_EQ(image[40 * 26 + 8], 0x02);  // column 63 is pixel 70 from the byte's left
    int bits = 0;
    for (const uint8_t b : image) bits += std::popcount(b);
    EXPECT_EQ(bits, 128);
}

bool image_pixel(int x, int y) { return scenes::plane_0_image[40 * y + x / 8] & (0x80 >> (x % 8)); }

TEST(BallOutline, OverlapsClearForTwoDiscsAndSetForThree) {
    scenes::build_ball_outline();
    for (int disc = 0; disc < 3; ++disc) {
        const int position = 10 * 320 + 20 + 4 * disc;  // x 20, 24, 28; y 10
        scenes::xor_ball_outline(static_cast<uint16_t>(position / 8), position % 8);
        if (disc == 1) {
            // The fill turns marks into solid columns in place. The marks are kept and put back
            // afterwards, since the third disc has to be XORed into outlines, not into a filled
            // picture.
            std::vector<uint8_t> two(scenes::plane_0_image.begin(), scenes::plane_0_image.end());
            scenes::xor_fill_image(scenes::plane_0_image);
            EXPECT_TRUE(image_pixel(21, 42)) << "first disc alone";
            EXPECT_FALSE(image_pixel(50, 42)) << "both discs";
            EXPECT_TRUE(image_pixel(86, 42)) << "second disc alone";
            std::copy(two.begin(), two.end(), scenes::plane_0_image.begin());
        }
    }
    // At x 50 the first two discs cover rows 10 to 73 and the third, in its column 22, rows 11 to
    // 72. Row 72 is therefore covered three times and set, row 73 twice and clear.
    scenes::xor_fill_image(scenes::plane_0_image);
    EXPECT_TRUE(image_pixel(50, 42)) << "three discs";
    EXPECT_FALSE(image_pixel(50, 9));
    EXPECT_TRUE(image_pixel(50, 72));
    EXPECT_FALSE(image_pixel(50, 73)) << "the third disc's column ends a row higher";
}

// The expected values need the phases to start at 180, 0, 180 and 0, byte offsets into tables of
// two-byte entries. Disc 0 then reads entries 90 and 0: x is 127 + 64 = 191 and y is 67 + 34 =
// 101. The call also advances the phases, so x1 ends at 186, three entries on.
TEST(BallPositions, FirstFramesFollowTheWaves) {
    scenes::compute_ball_positions();
    const int expected[][3] = {{0, 191, 101}, {1, 197, 107}, {44, 180, 88}};
    for (const auto& [disc, x, y] : expected) {
        EXPECT_EQ(scenes::ball_positions[disc], x + 320 * y) << disc;
    }
    EXPECT_EQ(scenes::ball_phase_x1, 186);
    EXPECT_EQ(scenes::ball_phase_x2, 4);
    EXPECT_EQ(scenes::ball_phase_y1, 182);
    EXPECT_EQ(scenes::ball_phase_y2, 4);
    scenes::compute_ball_positions();
    EXPECT_EQ(scenes::ball_positions[0], 193 + 320 * 102);
    // Over a whole cycle every disc stays inside the image.
    for (int frame = 0; frame < 720; ++frame) {
        // The highest sums are 127 + 127 = 254 and 67 + 67 = 134, which put a disc's last column
        // at 317 and its bottom mark on row 198, inside 320 by 200. All four phases are back where
        // they began after 360 frames.
        scenes::compute_ball_positions();
        for (const uint16_t p : scenes::ball_positions) {
            ASSERT_LE(p % 320, 254);
            ASSERT_LE(p / 320, 134);
        }
    }
}

// Each phase is brought back by 720 bytes when it reaches 720: x1 after 90
// frames, x2 and y2 after 180, y1 after 270.
TEST(BallPositions, PhasesWrapAtTheEndOfTheirTables) {
    struct Case {
        int frames;
        uint16_t x1, x2, y1, y2;
    };
    const Case cases[] = {
        {89, 714, 356, 358, 356},  {90, 0, 360, 360, 360},  {91, 6, 364, 362, 364},
        {179, 534, 716, 538, 716}, {180, 540, 0, 540, 0},   {181, 546, 4, 542, 4},
        {269, 354, 356, 718, 356}, {270, 360, 360, 0, 360}, {271, 366, 364, 2, 364},
    };
    // The frames already run carry over from case to case, so the cases must stay in rising order
    // of `frames`. Before its first wrap x1 is 180 + 6 * 89 = 714; one more step makes 720, which
    // becomes 0.
    int done = 0;
    for (const Case& c : cases) {
        for (; done < c.frames; ++done) scenes::compute_ball_positions();
        EXPECT_EQ(scenes::ball_phase_x1, c.x1) << c.frames;
        EXPECT_EQ(scenes::ball_phase_x2, c.x2) << c.frames;
        EXPECT_EQ(scenes::ball_phase_y1, c.y1) << c.frames;
        EXPECT_EQ(scenes::ball_phase_y2, c.y2) << c.frames;
    }
}

// Keeps, at every retrace it is asked to, the DAC colours of the trail and a
// checksum of each plane; gives cue 19 at `cue_frame`. Frame n is pass n's
// retrace wait, so it sees what pass n - 1 loaded and copied.
class TrailDisplay final : public pc::Display {
  public:
    void graphics_mode_set() override {}
    void text_mode_set() override {}
    // The cue frame is asked for even when it comes before the watched range; otherwise a cue at
    // frame 3000 would never be given to a test that watches from 6050.
    bool wants_frames() const override {
        return pc::vga_frame_count() >= first_watched || pc::vga_frame_count() == cue_frame;
    }
    void show_frame(const pc::Frame& frame) override {
        if (frame.frame_number == cue_frame) player::music_sync = cue;
        if (frame.frame_number < first_watched) return;
        seen.push_back({dac_blues(), all_white(), plane_sums(), pc::vga_latched_start_address(),
                        trail_colours()});
        if (seen.size() == 2) plane_3_after_frame_0 = plane(3);
        if (seen.size() == 3) plane_2_after_frame_1 = plane(2);
    }

    static std::array<pc::DacColour, 16> trail_colours() {
        std::array<pc::DacColour, 16> colours{};
        // Pixel values 8 to 15 are looked up at DAC registers 16 to 23, where the palette of the
        // BIOS's 16-colour 320x200 mode sends them.
        for (int v = 0; v < 16; ++v) colours[v] = pc::vga_dac_colour(v < 8 ? v : v + 8);
        return colours;
    }
    static std::vector<uint8_t> plane(uint8_t p) {
        std::vector<uint8_t> bytes(8000);
        for (uint16_t a = 0; a < 8000; ++a) bytes[a] = pc::vga_plane_byte(p, a);
        return bytes;
    }

    static std::array<uint8_t, 16> dac_blues() {
        std::array<uint8_t, 16> blues{};
        for (int v = 0; v < 16; ++v) blues[v] = pc::vga_dac_colour(v < 8 ? v : v + 8).blue;
        return blues;
    }
    static bool all_white() {
        for (int v = 0; v < 16; ++v) {
            if (pc::vga_dac_colour(v < 8 ? v : v + 8) != pc::DacColour{63, 63, 63}) return false;
        }
        return true;
    }
    static std::array<uint32_t, 4> plane_sums() {
        std::array<uint32_t, 4> sums{};
        for (uint8_t plane = 0; plane < 4; ++plane) {
            for (uint16_t a = 0; a < 8000; ++a)
                sums[plane] = sums[plane] * 31 + pc::vga_plane_byte(plane, a);
        }
        return sums;
    }

    struct Seen {
        std::array<uint8_t, 16> blues;
        bool white;
        std::array<uint32_t, 4> plane_sums;
        uint16_t start_address;
        std::array<pc::DacColour, 16> colours;  // of pixel values 0..15
    };
    std::vector<uint8_t> plane_3_after_frame_0, plane_2_after_frame_1;
    uint64_t first_watched = 0;
    uint64_t cue_frame = UINT64_MAX;
    uint8_t cue = 19;
    std::vector<Seen> seen;
};

struct BallMachine {
    explicit BallMachine(TrailDisplay& display) {
        pc::power_on(console, display, speaker);
        pc::bios::set_video_mode(pc::bios::VIDEO_MODE_PLANAR_320X200);
    }
    testing_host::ScriptedConsole console;
    testing_host::RecordingSpeaker speaker;
};

// Reads the register pair through the index port, one half at a time. This is the value last
// written, which may differ from the latched one until the next retrace.
uint16_t crtc_start_address() {
    pc::outb(pc::CRTC_INDEX, pc::CRTC_START_ADDRESS_HIGH);
    const uint8_t high = pc::inb(pc::CRTC_DATA);
    pc::outb(pc::CRTC_INDEX, pc::CRTC_START_ADDRESS_LOW);
    return static_cast<uint16_t>(high << 8 | pc::inb(pc::CRTC_DATA));
}

// Block k of the trail colours with `brightness` added to every component,
// 63 at most.
std::array<pc::DacColour, 16> trail_block(int k, int brightness) {
    // In block k the value 40 stands exactly where the pixel value has the bit of plane 3 - k, the
    // plane copied in that frame, so the newest image is the brightest whatever older ones it
    // overlaps. Block 1, for example, has 40 at 4 to 7 and 12 to 15, the values with bit 2.
    constexpr uint8_t BLUES[4][16] = {
        {20, 15, 10, 15, 5, 15, 10, 15, 40, 40, 40, 40, 40, 40, 40, 40},
        {20, 5, 10, 10, 40, 40, 40, 40, 15, 15, 15, 15, 40, 40, 40, 40},
        {20, 5, 40, 40, 15, 15, 40, 40, 10, 10, 40, 40, 15, 15, 40, 40},
        {20, 40, 15, 40, 10, 40, 15, 40, 5, 40, 15, 40, 10, 40, 15, 40},
    };
    const auto lit = [&](int v) { return static_cast<uint8_t>(std::min(v + brightness, 63)); };
    std::array<pc::DacColour, 16> colours{};
    for (int v = 0; v < 16; ++v) colours[v] = {lit(0), lit(0), lit(BLUES[k][v])};
    return colours;
}

// Frame f's chain: disc j at x = X[90 + 3f + 16j] + X[2f + 8j], y = Y[90 +
// f + 24j] + Y[2f + 16j] (entries mod 360), each column c of its 64 covering
// rows b to 63 - b (b the profile's entry for min(c, 63 - c)); a pixel is set
// where an odd number of discs cover it.
std::vector<uint8_t> chain_image(int f) {
    // Flips each covered pixel directly instead of marking outlines and filling them, which makes
    // it an independent check on the picture that the scene copies to a plane.
    std::vector<uint8_t> image(8000);
    for (int j = 0; j < 45; ++j) {
        const int x = data::BALL_X_WAVE[(90 + 3 * f + 16 * j) % 360] +
                      data::BALL_X_WAVE[(2 * f + 8 * j) % 360];
        const int y =
            data::BALL_Y_WAVE[(90 + f + 24 * j) % 360] + data::BALL_Y_WAVE[(2 * f + 16 * j) % 360];
        for (int c = 0; c < 64; ++c) {
            const int b = data::BALL_PROFILE[std::min(c, 63 - c)];
            for (int r = b; r <= 63 - b; ++r)
                image[(y + r) * 40 + (x + c) / 8] ^= static_cast<uint8_t>(0x80 >> ((x + c) % 8));
        }
    }
    return image;
}

TEST(BallScene, FramesCycleBlocksAndPlanesWhileSlidingIn) {
    TrailDisplay display;
    // The cue is given in pass 205's retrace wait, too late for that pass to act on it, so pass
    // 206 is the one that stops. Frames 0 to 205 make 206 entries in `seen`.
    display.cue_frame = 205;
    BallMachine machine(display);
    scenes::run_ball_scene();
    EXPECT_EQ(scenes::ball_frame, 206);  // pass 206 reads the cue
    ASSERT_EQ(display.seen.size(), 206u);
    for (int f = 0; f <= 4; ++f) {
        SCOPED_TRACE(f);
        const TrailDisplay::Seen& before = display.seen[f];
        const TrailDisplay::Seen& after = display.seen[f + 1];
        EXPECT_EQ(after.colours, trail_block(f % 4, 0));
        const int plane = 3 - f % 4;
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(after.plane_sums[p] != before.plane_sums[p], p == plane) << "plane " << p;
        }
    }
    EXPECT_EQ(display.plane_3_after_frame_0, chain_image(0));
    EXPECT_EQ(display.plane_2_after_frame_1, chain_image(1));
    // Frame n's start address is latched at retrace n and seen from n + 1.
    for (int f = 0; f < 204; ++f) {
        // The start moves back one row of 40 bytes a frame, from 8000 in frame 0 to 0 in frame
        // 200, and then stays there.
        EXPECT_EQ(display.seen[f + 1].start_address, f <= 200 ? 8000 - 40 * f : 0) << f;
    }
}

TEST(BallScene, Cue19AtTheFirstFrameReturnsBeforeAnythingIsShown) {
    TrailDisplay display;
    display.first_watched = UINT64_MAX;
    BallMachine machine(display);
    const std::array<uint8_t, 16> blues_before = TrailDisplay::dac_blues();
    player::music_sync = 19;
    scenes::run_ball_scene();
    EXPECT_EQ(scenes::ball_frame, 0);
    EXPECT_EQ(TrailDisplay::dac_blues(), blues_before);
    EXPECT_EQ(TrailDisplay::plane_sums(), (std::array<uint32_t, 4>{}));
    EXPECT_EQ(crtc_start_address(), 8000);
}

TEST(BallScene, WithoutCue19Shows6070FramesTheLastEightWhite) {
    TrailDisplay display;
    // Retraces 6050 to 6069 are watched, and they show what scene frames 6049 to 6068 left. The
    // last scene frame has no later retrace, so its colours are read from the DAC after the scene
    // returns.
    display.first_watched = 6050;
    display.cue_frame = 3000;  // the tunnel's cue, early: not 19
    display.cue = 20;
    BallMachine machine(display);
    player::music_sync = 18;  // left standing by the cube scene
    scenes::run_ball_scene();
    EXPECT_EQ(scenes::ball_frame, 6070);
    EXPECT_EQ(pc::vga_frame_count(), 6070u);
    // Frames 6049..6068 as the retraces saw them: brightness 50 to 69.
    ASSERT_EQ(display.seen.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        const int frame = 6049 + i;
        EXPECT_EQ(display.seen[i].colours, trail_block(frame % 4, frame - 5999)) << frame;
    }
    // Then frame 6069 as left.
    std::vector<bool> white;
    for (const TrailDisplay::Seen& s : display.seen) white.push_back(s.white);
    white.push_back(TrailDisplay::all_white());
    ASSERT_EQ(white.size(), 21u);
    // Components that start at 0 are the last to reach 63. The brightness is frame - 5999, so they
    // get there at frame 6062, and frames 6062 to 6069 are the eight white ones.
    EXPECT_EQ(std::count(white.begin(), white.end(), true), 8);
    EXPECT_TRUE(std::all_of(white.end() - 8, white.end(), [](bool w) { return w; }));
    EXPECT_EQ(crtc_start_address(), 0);
}

}  // namespace
