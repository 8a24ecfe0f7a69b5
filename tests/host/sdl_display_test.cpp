#include "host/sdl_display.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/picture_scaler.h"
#include "host/sdl_video.h"
#include "host/stop_signals.h"
#include "support/virtual_screens.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WITH_LEAK_SANITIZER 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define WITH_LEAK_SANITIZER 1
#endif
#if WITH_LEAK_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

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
    EXPECT_EQ(display.path(), host::WindowPath::none);
    display.text_mode_set();
    EXPECT_FALSE(display.wants_frames());
    show(1);
    EXPECT_EQ(display.frames_presented(), 0u);

    display.graphics_mode_set();
    EXPECT_TRUE(display.wants_frames());
    // The invisible driver has a framebuffer, as X11 has.
    EXPECT_EQ(display.path(), host::WindowPath::framebuffer);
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
    EXPECT_EQ(display.path(), host::WindowPath::none);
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

TEST(SdlErrorOr, AMessageNeverEndsInAnEmptyReason) {
    struct Case {
        const char* sdl_error;  // null: SDL set none
        std::string expected;
    };
    const Case cases[] = {
        {"Couldn't connect to display", "Couldn't connect to display"},
        {"", "no window for you"},
        {nullptr, "no window for you"},
    };
    for (const Case& c : cases) {
        SDL_ClearError();
        if (c.sdl_error) SDL_SetError("%s", c.sdl_error);
        EXPECT_EQ(host::sdl_error_or("no window for you"), c.expected)
            << (c.sdl_error ? c.sdl_error : "(none)");
    }
}

using namespace std::chrono_literals;

constexpr auto SCREEN_LIMIT = 5s;

// SDL's Wayland driver, the decoration library under it and the GL driver
// keep allocations to the end, and the last two are unloaded before a leak
// report could name them: what this thread allocates with them is not
// counted.
void ignore_the_system_libraries_leaks() {
#if WITH_LEAK_SANITIZER
    __lsan_disable();
#endif
}
const std::string COMPOSITOR_LOST = "kelvora: the connection to the compositor was lost";

// A picture in which neighbouring pixels differ in every colour, picture
// pixel (0, 0) has a colour that nothing left of it or above it has, and
// the rows in [first_changed, end_changed) have other colours.
std::vector<uint8_t> test_picture(int width, int height, int first_changed = 0,
                                  int end_changed = 0) {
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y) {
        const bool changed = y >= first_changed && y < end_changed;
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
            pixel[0] = static_cast<uint8_t>(x * 97 + y * 29);
            pixel[1] = static_cast<uint8_t>(y * 57 + x * 13);
            pixel[2] = static_cast<uint8_t>(0x40 | ((x ^ y) & 0x3f) | (changed ? 0x80 : 0));
        }
    }
    return rgb;
}

uint32_t picture_pixel(const std::vector<uint8_t>& rgb, int width, int x, int y) {
    const uint8_t* pixel = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
    return uint32_t{pixel[0]} << 16 | uint32_t{pixel[1]} << 8 | pixel[2];
}

// Whether window pixel `index` of `window_count` may show picture pixel
// `shown` of `picture_count`: the one whose area holds the window pixel's
// centre, or where the centre falls on the edge between two, either.
bool nearest(int shown, int index, int window_count, int picture_count) {
    const int64_t scaled = (int64_t{2} * index + 1) * picture_count;
    const int64_t exact = scaled / (int64_t{2} * window_count);
    const bool on_an_edge = scaled % (int64_t{2} * window_count) == 0;
    return shown == exact || (on_an_edge && shown == exact - 1);
}

// Window pixels on the screen that are not what the window should show: the
// picture scaled to its 4:3 view with sharp pixels, black around it. The
// window is found by its view's top left pixel, which shows picture pixel
// (0, 0); empty if all is as it should be.
std::string screen_faults(const std::vector<uint32_t>& screen, int window_width, int window_height,
                          const std::vector<uint8_t>& rgb, int width, int height) {
    const int screen_width = testing_host::VirtualXDisplay::WIDTH;
    const int screen_height = testing_host::VirtualXDisplay::HEIGHT;
    const host::ViewRect view = host::fit_picture(window_width, window_height);
    const uint32_t corner = picture_pixel(rgb, width, 0, 0);
    size_t found = 0;
    while (found < screen.size() && screen[found] != corner) ++found;
    if (found == screen.size()) return "the picture is not on the screen";
    const int left = int(found % size_t(screen_width)) - view.x;
    const int top = int(found / size_t(screen_width)) - view.y;
    int faults = 0;
    std::string first;
    for (int y = std::max(0, -top); y < window_height && top + y < screen_height; ++y) {
        for (int x = std::max(0, -left); x < window_width && left + x < screen_width; ++x) {
            const uint32_t shown =
                screen[size_t(top + y) * size_t(screen_width) + size_t(left + x)];
            const int in_x = x - view.x;
            const int in_y = y - view.y;
            bool right = false;
            if (in_x < 0 || in_y < 0 || in_x >= view.width || in_y >= view.height) {
                right = shown == 0;
            } else {
                const int picture_x = host::picture_index(in_x, view.width, width);
                const int picture_y = host::picture_index(in_y, view.height, height);
                for (int dy = -1; dy <= 0 && !right; ++dy) {
                    for (int dx = -1; dx <= 0 && !right; ++dx) {
                        const int px = picture_x + dx;
                        const int py = picture_y + dy;
                        right = px >= 0 && py >= 0 && nearest(px, in_x, view.width, width) &&
                                nearest(py, in_y, view.height, height) &&
                                shown == picture_pixel(rgb, width, px, py);
                    }
                }
            }
            if (!right && faults++ == 0) {
                first = "window pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                        ") shows " + std::to_string(shown);
            }
        }
    }
    if (faults == 0) return "";
    return std::to_string(faults) + " window pixels wrong, first " + first;
}

// The window on Wayland, in a compositor of the test's own. Its video driver
// has no framebuffer: the picture goes through a renderer.
class SdlDisplayOnWaylandTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!compositor.started()) GTEST_SKIP() << compositor.failure();
        ignore_the_system_libraries_leaks();
        compositor.make_sdl_use_it();
        video.emplace();
        ASSERT_TRUE(video->started()) << video->error();
        display.emplace(clock);
        clock.heard = UINT64_MAX / 2;  // every frame is due at once
    }

    void show(const std::vector<uint8_t>& rgb, int width, int height) {
        ++frame_number;
        display->show_frame(pc::Frame{uint16_t(width), uint16_t(height), rgb, frame_number,
                                      frame_number * 14'268'000});
    }

    // Tends the window until the screen shows it as it should; the faults
    // of the last look if it never does.
    std::string faults_until_shown(const std::vector<uint8_t>& rgb, int width, int height) {
        SDL_Window* window = SDL_GetWindowFromID(1);
        std::string faults = "no window";
        const auto deadline = std::chrono::steady_clock::now() + SCREEN_LIMIT;
        while (window && std::chrono::steady_clock::now() < deadline) {
            display->tend();
            int window_width = 0;
            int window_height = 0;
            SDL_GetWindowSize(window, &window_width, &window_height);
            faults = screen_faults(compositor.x_display().screen(), window_width, window_height,
                                   rgb, width, height);
            if (faults.empty()) break;
            std::this_thread::sleep_for(50ms);
        }
        return faults;
    }

    testing_host::NestedCompositor compositor;
    std::optional<host::SdlVideo> video;
    FixedClock clock;
    std::optional<host::SdlDisplay> display;
    uint64_t frame_number = 0;
};

TEST_F(SdlDisplayOnWaylandTest, TheRendererShowsEachPictureSharpInItsViewWithBlackBars) {
    display->graphics_mode_set();
    EXPECT_EQ(display->path(), host::WindowPath::renderer);
    SDL_Window* window = SDL_GetWindowFromID(1);
    ASSERT_NE(window, nullptr);
    struct Case {
        int window_width, window_height;
        int picture_height;
    };
    // The window as it opens, and resized: bars at the sides, above and
    // below, and sizes that fit neither way exactly.
    const Case cases[] = {
        {960, 720, 200}, {960, 600, 200}, {720, 720, 200},
        {643, 481, 400}, {960, 720, 400}, {641, 479, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.window_width) + "x" + std::to_string(c.window_height) + ", " +
                     std::to_string(c.picture_height) + " rows");
        SDL_SetWindowSize(window, c.window_width, c.window_height);
        const std::vector<uint8_t> first = test_picture(320, c.picture_height);
        show(first, 320, c.picture_height);
        EXPECT_EQ(faults_until_shown(first, 320, c.picture_height), "");
        // Only some rows change, in two bands: they reach the screen, the
        // rest stays.
        std::vector<uint8_t> second = test_picture(320, c.picture_height, 0, 37);
        const std::vector<uint8_t> lower = test_picture(320, c.picture_height, 150, 160);
        std::copy(lower.begin() + 150 * 320 * 3, lower.begin() + 160 * 320 * 3,
                  second.begin() + 150 * 320 * 3);
        show(second, 320, c.picture_height);
        EXPECT_EQ(faults_until_shown(second, 320, c.picture_height), "");
    }
}

TEST_F(SdlDisplayOnWaylandTest, NoPointerOverTheWindow) {
    display->graphics_mode_set();
    const std::vector<uint8_t> black(size_t{320} * 200 * 3, 0);
    show(black, 320, 200);
    // Wherever the compositor puts the window, the screen's middle is in
    // its picture, which is black; the pointer goes there.
    const int middle_x = testing_host::VirtualXDisplay::WIDTH / 2;
    const int middle_y = testing_host::VirtualXDisplay::HEIGHT / 2;
    compositor.x_display().move_pointer(middle_x - 20, middle_y - 20);
    compositor.x_display().move_pointer(middle_x, middle_y);
    const auto until = std::chrono::steady_clock::now() + 1s;
    while (std::chrono::steady_clock::now() < until) {
        display->tend();
        std::this_thread::sleep_for(20ms);
    }
    const std::vector<uint32_t> screen = compositor.x_display().screen();
    ASSERT_FALSE(screen.empty());
    int lit = 0;
    for (int y = middle_y - 40; y < middle_y + 40; ++y) {
        for (int x = middle_x - 40; x < middle_x + 40; ++x)
            lit += screen[size_t(y) * testing_host::VirtualXDisplay::WIDTH + size_t(x)] != 0;
    }
    EXPECT_EQ(lit, 0) << "pixels of a pointer around the screen's middle";
}

// The compositor killed with the window open, or at the prompt, before any
// window was opened: the next look at the window ends the run.
TEST(SdlDisplayOnWayland, ALostCompositorEndsTheRunWithStatusOneAndItsLine) {
    for (const bool window_open : {true, false}) {
        SCOPED_TRACE(window_open ? "window open" : "no window yet");
        testing_host::NestedCompositor compositor;
        if (!compositor.started()) GTEST_SKIP() << compositor.failure();
        ignore_the_system_libraries_leaks();
        compositor.make_sdl_use_it();
        host::SdlVideo video;
        ASSERT_TRUE(video.started()) << video.error();
        FixedClock clock;
        host::SdlDisplay display(clock);
        if (window_open) {
            display.graphics_mode_set();
            display.wait(100);
        }
        compositor.kill_compositor();
        try {
            const auto deadline = std::chrono::steady_clock::now() + 2s;
            while (std::chrono::steady_clock::now() < deadline) {
                if (window_open) {
                    display.wait(10);
                } else {
                    display.graphics_mode_set();
                }
            }
            ADD_FAILURE() << "the lost compositor went unnoticed";
        } catch (const pc::HostStop& stop) {
            EXPECT_EQ(stop.exit_status, 1);
            EXPECT_EQ(stop.message, COMPOSITOR_LOST);
        }
        display.close();
        EXPECT_FALSE(display.wants_frames());
    }
}

// On X11 the pointer over the window is SDL's empty cursor.
TEST(SdlDisplayOnX11, NoPointerOverTheWindow) {
    testing_host::VirtualXDisplay x_display;
    if (!x_display.started()) GTEST_SKIP() << "Xvfb cannot start here";
    setenv("DISPLAY", x_display.name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    host::SdlVideo video;
    ASSERT_TRUE(video.started()) << video.error();
    FixedClock clock;
    host::SdlDisplay display(clock);
    display.graphics_mode_set();
    EXPECT_EQ(display.path(), host::WindowPath::framebuffer);
    auto* connection = static_cast<Display*>(x_display.connection());
    const auto visible_pixels = [connection] {
        XFixesCursorImage* cursor = XFixesGetCursorImage(connection);
        if (!cursor) return -1;
        int visible = 0;
        for (int i = 0; i < cursor->width * cursor->height; ++i)
            visible += (cursor->pixels[i] >> 24) != 0;
        XFree(cursor);
        return visible;
    };
    // The window is centred; off it the root window's pointer shows.
    x_display.move_pointer(2, 2);
    display.wait(50);
    EXPECT_GT(visible_pixels(), 0);
    x_display.move_pointer(testing_host::VirtualXDisplay::WIDTH / 2,
                           testing_host::VirtualXDisplay::HEIGHT / 2);
    display.wait(50);
    EXPECT_EQ(visible_pixels(), 0);
}

}  // namespace
