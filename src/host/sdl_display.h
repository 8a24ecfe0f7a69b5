// The emulated screen in an SDL2 window titled "KELVORA": opened when the
// first graphics mode is set, closed when text mode returns, with no pointer
// over it. Each composed frame waits until the sound of its instant is heard
// and is then shown, scaled to 4:3 with sharp pixels and black bars around
// it; a frame equal to the one before it is neither kept nor shown again.
// The picture goes the cheapest way the video driver offers: into the
// window's own framebuffer where it has one (X11), else through a renderer
// (Wayland), which scales it.
#pragma once

#include <SDL_rect.h>

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "host/heard_clock.h"
#include "host/picture_scaler.h"
#include "pc/host_interfaces.h"

struct SDL_Window;
struct SDL_Surface;
struct SDL_Renderer;
struct SDL_Texture;
struct wl_display;

namespace host {

// A rectangle of window pixels.
struct ViewRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const ViewRect&, const ViewRect&) = default;
};

// The largest 4:3 rectangle centred in an output of the given size.
ViewRect fit_picture(int output_width, int output_height);

// How the picture reaches the window.
enum class WindowPath {
    none,         // no window
    framebuffer,  // scaled here into the window's own pixels
    renderer,     // handed to a renderer at its own size and scaled there
};

class SdlDisplay final : public pc::Display {
  public:
    // The window's size when it opens.
    static constexpr int DEFAULT_WIDTH = 960;
    static constexpr int DEFAULT_HEIGHT = 720;
    // Frames kept waiting for their sound at most (over 3 s of them); past
    // that the oldest is shown at once rather than lost.
    static constexpr size_t PENDING_CAPACITY = 256;

    // SDL's video must be started (SdlVideo). `clock` says when each frame's
    // sound is heard.
    explicit SdlDisplay(HeardClock& clock);
    ~SdlDisplay() override;
    SdlDisplay(const SdlDisplay&) = delete;
    SdlDisplay& operator=(const SdlDisplay&) = delete;

    // Opens the window if it is not open; throws `pc::HostStop` (status 1)
    // when no window can be made or shown.
    void graphics_mode_set() override;
    // Shows the frames still waiting, each when its sound is heard, then
    // closes the window.
    void text_mode_set() override;
    bool wants_frames() const override { return window_ != nullptr; }
    // Keeps the frame until its sound is heard, then shows it.
    void show_frame(const pc::Frame& frame) override;

    // Handles window events (a closed window throws `pc::HostStop` with
    // status 0, Ctrl-C in the window as SIGINT would, a window destroyed
    // under the run or a lost compositor status 1 with a message), checks
    // the stop signals and shows the frames whose time has come.
    void tend();
    // Tends the window, then sleeps until an event comes, the next frame is
    // due or `longest_ms` has passed, and tends it again. The speaker's wait.
    void wait(uint32_t longest_ms);

    // Closes the window at once (on the way out); frames waiting are dropped.
    void close();

    // Frames put on the screen since the window opened, and the number of
    // the last one.
    uint64_t frames_presented() const { return frames_presented_; }
    uint64_t last_presented_frame_number() const { return last_presented_frame_number_; }
    size_t frames_waiting() const { return pending_.size(); }
    WindowPath path() const { return path_; }

  private:
    struct PendingFrame {
        uint16_t width = 0;
        uint16_t height = 0;
        uint64_t frame_number = 0;
        uint64_t time_ns = 0;
        std::vector<uint8_t> rgb;
    };

    void pump_events();
    void present_due_frames();
    void present(PendingFrame& frame);
    void redraw();
    void draw(std::span<const uint8_t> rows);
    void draw_into_framebuffer(std::span<const uint8_t> rows);
    void draw_with_renderer(std::span<const uint8_t> rows);
    // Makes the renderer for a window without a framebuffer; false if none.
    bool make_renderer();
    [[noreturn]] void fail_to_open(const std::string& reason);
    void retire_oldest();
    // Milliseconds until the oldest waiting frame is due (0: due now).
    uint32_t ms_until_next_due();

    HeardClock& clock_;
    SDL_Window* window_ = nullptr;
    WindowPath path_ = WindowPath::none;
    wl_display* wayland_connection_ = nullptr;  // the window's, on Wayland
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;  // the picture at its own size, for the renderer
    int texture_width_ = 0;
    int texture_height_ = 0;
    std::deque<PendingFrame> pending_;
    std::vector<std::vector<uint8_t>> spare_pixels_;  // buffers of shown frames, for reuse
    // The picture on screen (width 0: none yet).
    std::vector<uint8_t> on_screen_;
    uint16_t on_screen_width_ = 0;
    uint16_t on_screen_height_ = 0;
    // Where the picture was last drawn; a change clears the bars around it.
    ViewRect drawn_view_;
    const SDL_Surface* drawn_surface_ = nullptr;
    bool bars_uncertain_ = true;  // the window was resized or uncovered
    PictureScaler scaler_;
    // The picture scaled for window formats other than 32-bit, or unscaled
    // for the renderer's texture.
    std::vector<uint32_t> staging_;
    std::vector<uint8_t> rows_changed_;  // one flag a picture row
    std::vector<SDL_Rect> update_rects_;
    uint64_t frames_presented_ = 0;
    uint64_t last_presented_frame_number_ = 0;
};

}  // namespace host
