// The emulated screen in an SDL2 window titled "KELVORA": opened when the
// first graphics mode is set, closed when text mode returns. Each composed
// frame is shown when the sound of its instant is heard, scaled to 4:3 with
// sharp pixels and black bars around it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/heard_clock.h"
#include "pc/host_interfaces.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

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

class SdlDisplay final : public pc::Display {
public:
    // The window's size when it opens.
    static constexpr int DEFAULT_WIDTH = 960;
    static constexpr int DEFAULT_HEIGHT = 720;

    // SDL's video must be started (SdlVideo). `clock` says when each frame's
    // sound is heard.
    explicit SdlDisplay(HeardClock& clock);
    ~SdlDisplay() override;
    SdlDisplay(const SdlDisplay&) = delete;
    SdlDisplay& operator=(const SdlDisplay&) = delete;

    // Opens the window if it is not open; throws `pc::HostStop` (status 1)
    // when no window can be made.
    void graphics_mode_set() override;
    // Closes the window; frames not yet shown are dropped.
    void text_mode_set() override;
    bool wants_frames() const override { return window_ != nullptr; }
    // Keeps the frame until its sound is heard, then shows it.
    void show_frame(const pc::Frame& frame) override;

    // Handles window events (a closed window throws `pc::HostStop` with
    // status 0, Ctrl-C in the window as SIGINT would), checks the stop
    // signals and shows the frames whose time has come. Called at each frame
    // and while the speaker holds the run back.
    void tend();

    // Closes the window at once (on the way out).
    void close();

    // Frames put on the screen since the window opened, and the number of
    // the last one.
    uint64_t frames_presented() const { return frames_presented_; }
    uint64_t last_presented_frame_number() const { return last_presented_frame_number_; }

private:
    struct PendingFrame {
        uint16_t width = 0;
        uint16_t height = 0;
        uint64_t frame_number = 0;
        uint64_t time_ns = 0;
        std::vector<uint8_t> rgb;
    };
    // Frames wait at most the speaker's lead (under 60 ms, five frames).
    static constexpr size_t PENDING_CAPACITY = 8;

    void pump_events();
    void present_due_frames();
    void present(const PendingFrame& frame);

    HeardClock& clock_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    uint16_t texture_width_ = 0;
    uint16_t texture_height_ = 0;
    std::array<PendingFrame, PENDING_CAPACITY> pending_{};
    size_t pending_first_ = 0;
    size_t pending_count_ = 0;
    uint64_t frames_presented_ = 0;
    uint64_t last_presented_frame_number_ = 0;
};

}  // namespace host
