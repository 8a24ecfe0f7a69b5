#include "host/sdl_display.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <vector>

#include "host/sdl_video.h"
#include "host/stop_signals.h"

namespace {

TEST(FitPicture, LargestCentredFourByThreeRectangle) {
    struct Case {
        int width, height;
        host::ViewRect expected;
    };
    const Case cases[] = {
        {960, 720, {0, 0, 960, 720}},
        {1920, 1080, {240, 0, 1440, 1080}},
        {800, 800, {0, 100, 800, 600}},
        {641, 480, {0, 0, 640, 480}},
        {640, 481, {0, 0, 640, 480}},
        {1000, 300, {300, 0, 400, 300}},
        {0, 720, {}},
        {960, -1, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::fit_picture(c.width, c.height), c.expected) << c.width << "x" << c.height;
    }
}

class FixedClock final : public host::HeardClock {
  public:
    uint64_t heard_ns() override { return heard; }
    uint64_t handed_ns() const override { return handed; }
    uint64_t heard = 0;
    uint64_t handed = 1'000'000'000;
};

// A window on SDL's invisible video driver, with the heard time in the
// test's hands.
class SdlDisplayTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 1); }

    void SetUp() override { ASSERT_TRUE(video.started()) << video.error(); }

    void show(uint64_t frame_number, uint16_t height = 200) {
        pixels.assign(size_t{320} * height * 3, static_cast<uint8_t>(frame_number));
        display.show_frame(pc::Frame{320, height, pixels, frame_number, frame_number * FRAME_NS});
    }

    static constexpr uint64_t FRAME_NS = 14'268'000;
    host::SdlVideo video;
    FixedClock clock;
    host::SdlDisplay display{clock};
    std::vector<uint8_t> pixels;
};

TEST_F(SdlDisplayTest, WindowLivesFromTheFirstGraphicsModeToTextMode) {
    EXPECT_FALSE(display.wants_frames());
    display.text_mode_set();
    EXPECT_FALSE(display.wants_frames());
    show(1);
    EXPECT_EQ(display.frames_presented(), 0u);

    display.graphics_mode_set();
    EXPECT_TRUE(display.wants_frames());
    SDL_Window* window = SDL_GetWindowFromID(1);
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "KELVORA");
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_EQ(width, host::SdlDisplay::DEFAULT_WIDTH);
    EXPECT_EQ(height, host::SdlDisplay::DEFAULT_HEIGHT);

    display.graphics_mode_set();  // another mode, the same window
    EXPECT_EQ(SDL_GetWindowFromID(2), nullptr);

    display.text_mode_set();
    EXPECT_FALSE(display.wants_frames());
    EXPECT_EQ(SDL_GetWindowFromID(1), nullptr);
}

TEST_F(SdlDisplayTest, EachFrameIsShownOnceWhenItsSoundIsHeard) {
    display.graphics_mode_set();
    for (uint64_t frame = 1; frame <= 4; ++frame) show(frame);
    EXPECT_EQ(display.frames_presented(), 0u);  // their sound is still to come

    for (uint64_t frame = 1; frame <= 4; ++frame) {
        clock.heard = frame * FRAME_NS - 1;
        display.tend();
        EXPECT_EQ(display.frames_presented(), frame - 1);
        clock.heard = frame * FRAME_NS;
        display.tend();
        display.tend();
        EXPECT_EQ(display.frames_presented(), frame);
        EXPECT_EQ(display.last_presented_frame_number(), frame);
    }

    // Both picture heights go through the same way.
    clock.heard = 5 * FRAME_NS;
    show(5, 400);
    EXPECT_EQ(display.last_presented_frame_number(), 5u);
}

TEST_F(SdlDisplayTest, AHostThatFellBehindShowsOnlyTheNewestDueFrame) {
    display.graphics_mode_set();
    for (uint64_t frame = 1; frame <= 3; ++frame) show(frame);
    clock.heard = 3 * FRAME_NS;
    display.tend();
    EXPECT_EQ(display.frames_presented(), 1u);
    EXPECT_EQ(display.last_presented_frame_number(), 3u);
}

TEST_F(SdlDisplayTest, FramesAreNotHeldWithoutSoundToWaitFor) {
    display.graphics_mode_set();
    clock.handed = 0;  // no sound handed over at all
    show(10);
    EXPECT_EQ(display.last_presented_frame_number(), 10u);

    // A stalled clock holds no more frames than fit: the oldest go out in
    // order, none is lost.
    clock.handed = 1'000'000'000'000;
    const uint64_t capacity = host::SdlDisplay::PENDING_CAPACITY;
    for (uint64_t frame = 11; frame <= 10 + capacity + 12; ++frame) show(frame);
    EXPECT_EQ(display.frames_presented(), 1u + 12);
    EXPECT_EQ(display.last_presented_frame_number(), 22u);
}

TEST_F(SdlDisplayTest, AFrameLikeTheOneBeforeIsNeitherKeptNorShownAgain) {
    display.graphics_mode_set();
    show(1);
    show(2);
    const std::vector<uint8_t> second = pixels;
    // Frames 3 and 4 repeat frame 2's picture; frame 5 is new, and frame 6
    // repeats frame 1's, which is not the one before it.
    for (uint64_t frame = 3; frame <= 4; ++frame) {
        display.show_frame(pc::Frame{320, 200, second, frame, frame * FRAME_NS});
    }
    EXPECT_EQ(display.frames_waiting(), 2u);
    show(5);
    pixels.assign(pixels.size(), 1);
    display.show_frame(pc::Frame{320, 200, pixels, 6, 6 * FRAME_NS});
    EXPECT_EQ(display.frames_waiting(), 4u);
    for (uint64_t frame = 1; frame <= 6; ++frame) {
        clock.heard = frame * FRAME_NS;
        display.tend();
    }
    EXPECT_EQ(display.frames_presented(), 4u);
    EXPECT_EQ(display.last_presented_frame_number(), 6u);

    // The picture on screen, once no frame waits, counts as the one before.
    display.show_frame(pc::Frame{320, 200, pixels, 7, 7 * FRAME_NS});
    EXPECT_EQ(display.frames_waiting(), 0u);
    EXPECT_EQ(display.frames_presented(), 4u);
}

// The speaker's wait: asleep until the next frame is due, then it is shown;
// text mode shows what still waits, each when its sound is heard.
TEST_F(SdlDisplayTest, WaitsUntilTheNextFrameIsDueAndTextModeShowsTheRest) {
    display.graphics_mode_set();
    show(1);
    show(2);
    clock.heard = FRAME_NS - 5'000'000;
    const auto start = std::chrono::steady_clock::now();
    display.wait(1000);
    const auto slept = std::chrono::steady_clock::now() - start;
    EXPECT_GE(slept, std::chrono::milliseconds(3));  // SDL counts whole milliseconds
    EXPECT_LT(slept, std::chrono::milliseconds(500));
    EXPECT_EQ(display.frames_presented(), 0u);  // the fixed clock did not move
    clock.heard = FRAME_NS;
    display.wait(1000);
    EXPECT_EQ(display.last_presented_frame_number(), 1u);

    clock.heard = 2 * FRAME_NS;
    display.text_mode_set();
    EXPECT_EQ(display.last_presented_frame_number(), 2u);
    EXPECT_FALSE(display.wants_frames());
}

TEST_F(SdlDisplayTest, ClosingTheWindowOrAStopSignalEndsTheRun) {
    struct Case {
        const char* what;
        void (*cause)();
        int exit_status;
    };
    const Case cases[] = {
        {"quit",
         [] {
             SDL_Event event{};
             event.type = SDL_QUIT;
             SDL_PushEvent(&event);
         },
         0},
        {"window close",
         [] {
             SDL_Event event{};
             event.type = SDL_WINDOWEVENT;
             event.window.event = SDL_WINDOWEVENT_CLOSE;
             event.window.windowID = 1;
             SDL_PushEvent(&event);
         },
         0},
        {"Ctrl-C in the window",
         [] {
             SDL_Event event{};
             event.type = SDL_KEYDOWN;
             event.key.keysym.sym = SDLK_c;
             event.key.keysym.mod = KMOD_LCTRL;
             SDL_PushEvent(&event);
         },
         130},
    };
    display.graphics_mode_set();
    for (const Case& c : cases) {
        display.tend();
        c.cause();
        try {
            display.tend();
            ADD_FAILURE() << c.what << " did not stop the run";
        } catch (const pc::HostStop& stop) {
            EXPECT_EQ(stop.exit_status, c.exit_status) << c.what;
            EXPECT_EQ(stop.message, "") << c.what;
        }
    }
    // A plain key goes unnoticed.
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_c;
    SDL_PushEvent(&key);
    EXPECT_NO_THROW(display.tend());
}

TEST_F(SdlDisplayTest, SigintAndSigtermStopAtTheNextFrame) {
    for (const auto& [signal_number, exit_status] :
         {std::pair{SIGTERM, 143}, std::pair{SIGINT, 130}}) {
        host::install_stop_signal_handlers();
        display.graphics_mode_set();
        std::raise(signal_number);
        try {
            show(1);
            ADD_FAILURE() << "signal " << signal_number << " did not stop the run";
        } catch (const pc::HostStop& stop) {
            EXPECT_EQ(stop.exit_status, exit_status);
        }
    }
}

}  // namespace
