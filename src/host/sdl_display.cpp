#include "host/sdl_display.h"

#include <SDL.h>

#include <csignal>
#include <string>

#include "host/stop_signals.h"

namespace host {
namespace {

// A frame more than this far ahead of all the sound handed over has no sound
// to wait for: it is shown at once.
constexpr uint64_t SOUND_MISSING_NS = 50'000'000;

constexpr int BYTES_PER_PIXEL = 3;

}  // namespace

ViewRect fit_picture(int output_width, int output_height) {
    if (output_width <= 0 || output_height <= 0) return {};
    ViewRect rect;
    if (int64_t{output_width} * 3 <= int64_t{output_height} * 4) {
        rect.width = output_width;
        rect.height = static_cast<int>(int64_t{output_width} * 3 / 4);
    } else {
        rect.height = output_height;
        rect.width = static_cast<int>(int64_t{output_height} * 4 / 3);
    }
    rect.x = (output_width - rect.width) / 2;
    rect.y = (output_height - rect.height) / 2;
    return rect;
}

SdlDisplay::SdlDisplay(HeardClock& clock) : clock_(clock) {}

SdlDisplay::~SdlDisplay() { close(); }

void SdlDisplay::graphics_mode_set() {
    if (window_) return;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    window_ = SDL_CreateWindow("KELVORA", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               DEFAULT_WIDTH, DEFAULT_HEIGHT, SDL_WINDOW_RESIZABLE);
    if (window_) {
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer_) {
        const std::string error = SDL_GetError();
        close();
        throw pc::HostStop{1, "kelvora: cannot open a window: " + error};
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
    frames_presented_ = 0;
    last_presented_frame_number_ = 0;
}

void SdlDisplay::text_mode_set() { close(); }

void SdlDisplay::close() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    texture_width_ = 0;
    texture_height_ = 0;
    pending_count_ = 0;
}

void SdlDisplay::show_frame(const pc::Frame& frame) {
    if (!window_) return;
    const size_t size = size_t{frame.width} * frame.height * BYTES_PER_PIXEL;
    if (size == 0 || frame.rgb.size() < size) return;
    if (pending_count_ == PENDING_CAPACITY) {
        // The sound is further behind than it may be: show the oldest now
        // rather than lose it.
        present(pending_[pending_first_]);
        pending_first_ = (pending_first_ + 1) % PENDING_CAPACITY;
        --pending_count_;
    }
    PendingFrame& slot = pending_[(pending_first_ + pending_count_) % PENDING_CAPACITY];
    slot.width = frame.width;
    slot.height = frame.height;
    slot.frame_number = frame.frame_number;
    slot.time_ns = frame.time_ns;
    slot.rgb.assign(frame.rgb.begin(), frame.rgb.begin() + static_cast<std::ptrdiff_t>(size));
    ++pending_count_;
    tend();
}

void SdlDisplay::tend() {
    pump_events();
    stop_if_signalled();
    present_due_frames();
}

void SdlDisplay::pump_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT:
                throw pc::HostStop{0, ""};
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) throw pc::HostStop{0, ""};
                break;
            case SDL_KEYDOWN:
                // The terminal is not at hand while the window has the keys.
                if (event.key.keysym.sym == SDLK_c && (event.key.keysym.mod & KMOD_CTRL) != 0) {
                    throw pc::HostStop{128 + SIGINT, ""};
                }
                break;
            default:
                break;
        }
    }
}

void SdlDisplay::present_due_frames() {
    if (pending_count_ == 0) return;
    const uint64_t heard_ns = clock_.heard_ns();
    const uint64_t handed_ns = clock_.handed_ns();
    // Of the frames whose time has come only the newest is shown: more than
    // one is due only when the host has fallen behind.
    size_t due = 0;
    while (due < pending_count_) {
        const PendingFrame& frame = pending_[(pending_first_ + due) % PENDING_CAPACITY];
        if (frame.time_ns > heard_ns && frame.time_ns <= handed_ns + SOUND_MISSING_NS) break;
        ++due;
    }
    if (due == 0) return;
    present(pending_[(pending_first_ + due - 1) % PENDING_CAPACITY]);
    pending_first_ = (pending_first_ + due) % PENDING_CAPACITY;
    pending_count_ -= due;
}

void SdlDisplay::present(const PendingFrame& frame) {
    if (!texture_ || texture_width_ != frame.width || texture_height_ != frame.height) {
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                     frame.width, frame.height);
        if (!texture_) return;
        texture_width_ = frame.width;
        texture_height_ = frame.height;
    }
    SDL_UpdateTexture(texture_, nullptr, frame.rgb.data(), frame.width * BYTES_PER_PIXEL);
    int output_width = 0;
    int output_height = 0;
    SDL_GetRendererOutputSize(renderer_, &output_width, &output_height);
    const ViewRect view = fit_picture(output_width, output_height);
    const SDL_Rect destination{view.x, view.y, view.width, view.height};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &destination);
    SDL_RenderPresent(renderer_);
    ++frames_presented_;
    last_presented_frame_number_ = frame.frame_number;
}

}  // namespace host
