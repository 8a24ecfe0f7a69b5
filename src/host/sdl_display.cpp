#include "host/sdl_display.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>

#include "host/stop_signals.h"
#include "host/x11_watch.h"

namespace host {
namespace {

constexpr uint64_t NS_PER_MS = 1'000'000;

// A frame more than this far ahead of all the sound handed over has no sound
// to wait for: it is shown at once.
constexpr uint64_t SOUND_MISSING_NS = 50'000'000;

// The longest text mode waits for the last frames' sound.
constexpr auto LAST_FRAMES_LIMIT = std::chrono::seconds(3);
constexpr uint32_t LAST_FRAMES_WAIT_MS = 10;

constexpr int BYTES_PER_PIXEL = 3;

bool same_picture(const std::vector<uint8_t>& rgb, uint16_t width, uint16_t height,
                  const pc::Frame& frame) {
    return rgb.size() == size_t{width} * height * BYTES_PER_PIXEL && width == frame.width &&
           height == frame.height && std::equal(rgb.begin(), rgb.end(), frame.rgb.begin());
}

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
    // SDL's own software renderer: a 320-pixel picture scaled up by whole
    // rows and columns costs less done here than handed to a GL driver that
    // may itself be software, and it gives the same pixels.
    if (window_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        const std::string error = SDL_GetError();
        close();
        throw pc::HostStop{1, "kelvora: cannot open a window: " + error};
    }
    watch_x11_connection();
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
    frames_presented_ = 0;
    last_presented_frame_number_ = 0;
}

void SdlDisplay::text_mode_set() {
    const auto give_up = std::chrono::steady_clock::now() + LAST_FRAMES_LIMIT;
    while (window_ && !pending_.empty() && std::chrono::steady_clock::now() < give_up)
        wait(LAST_FRAMES_WAIT_MS);
    close();
}

void SdlDisplay::close() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    texture_width_ = 0;
    texture_height_ = 0;
    on_screen_valid_ = false;
    while (!pending_.empty()) retire_oldest();
}

void SdlDisplay::retire_oldest() {
    spare_pixels_.push_back(std::move(pending_.front().rgb));
    pending_.pop_front();
}

void SdlDisplay::show_frame(const pc::Frame& frame) {
    if (!window_) return;
    const size_t size = size_t{frame.width} * frame.height * BYTES_PER_PIXEL;
    if (size == 0 || frame.rgb.size() < size) return;
    const bool unchanged =
        pending_.empty()
            ? on_screen_valid_ && same_picture(on_screen_, texture_width_, texture_height_, frame)
            : same_picture(pending_.back().rgb, pending_.back().width, pending_.back().height,
                           frame);
    if (!unchanged) {
        if (pending_.size() == PENDING_CAPACITY) {
            // The sound is further behind than it may be: show the oldest
            // now rather than lose it.
            present(pending_.front());
            retire_oldest();
        }
        PendingFrame& slot = pending_.emplace_back();
        if (!spare_pixels_.empty()) {
            slot.rgb = std::move(spare_pixels_.back());
            spare_pixels_.pop_back();
        }
        slot.width = frame.width;
        slot.height = frame.height;
        slot.frame_number = frame.frame_number;
        slot.time_ns = frame.time_ns;
        slot.rgb.assign(frame.rgb.begin(), frame.rgb.begin() + static_cast<std::ptrdiff_t>(size));
    }
    tend();
}

void SdlDisplay::tend() {
    pump_events();
    stop_if_signalled();
    present_due_frames();
}

uint32_t SdlDisplay::ms_until_next_due() {
    if (pending_.empty()) return UINT32_MAX;
    const uint64_t due_ns = pending_.front().time_ns;
    const uint64_t heard_ns = clock_.heard_ns();
    if (due_ns <= heard_ns) return 0;
    return static_cast<uint32_t>(
        std::min<uint64_t>((due_ns - heard_ns + NS_PER_MS - 1) / NS_PER_MS, UINT32_MAX));
}

void SdlDisplay::wait(uint32_t longest_ms) {
    tend();
    const uint32_t sleep_ms = std::min(longest_ms, ms_until_next_due());
    if (sleep_ms == 0) return;
    if (window_) {
        SDL_WaitEventTimeout(nullptr, static_cast<int>(sleep_ms));
    } else {
        SDL_Delay(sleep_ms);
    }
    tend();
}

void SdlDisplay::pump_events() {
    if (x11_window_destroyed()) throw pc::HostStop{1, "kelvora: the window was destroyed"};
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT:
                throw pc::HostStop{0, ""};
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) throw pc::HostStop{0, ""};
                if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    redraw();
                }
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
    if (x11_window_destroyed()) throw pc::HostStop{1, "kelvora: the window was destroyed"};
}

void SdlDisplay::present_due_frames() {
    if (pending_.empty()) return;
    const uint64_t heard_ns = clock_.heard_ns();
    const uint64_t handed_ns = clock_.handed_ns();
    // Of the frames whose time has come only the newest is shown: more than
    // one is due only when the host has fallen behind.
    size_t due = 0;
    while (due < pending_.size()) {
        const PendingFrame& frame = pending_[due];
        if (frame.time_ns > heard_ns && frame.time_ns <= handed_ns + SOUND_MISSING_NS) break;
        ++due;
    }
    if (due == 0) return;
    present(pending_[due - 1]);
    for (size_t i = 0; i < due; ++i) retire_oldest();
}

void SdlDisplay::present(const PendingFrame& frame) {
    if (!texture_ || texture_width_ != frame.width || texture_height_ != frame.height) {
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                     frame.width, frame.height);
        texture_width_ = texture_ ? frame.width : 0;
        texture_height_ = texture_ ? frame.height : 0;
        if (!texture_) return;
    }
    SDL_UpdateTexture(texture_, nullptr, frame.rgb.data(), frame.width * BYTES_PER_PIXEL);
    on_screen_ = frame.rgb;
    on_screen_valid_ = true;
    redraw();
    ++frames_presented_;
    last_presented_frame_number_ = frame.frame_number;
}

// Puts the texture's picture in the window again (also after the window was
// uncovered or resized).
void SdlDisplay::redraw() {
    if (!renderer_) return;
    int output_width = 0;
    int output_height = 0;
    SDL_GetRendererOutputSize(renderer_, &output_width, &output_height);
    const ViewRect view = fit_picture(output_width, output_height);
    const SDL_Rect destination{view.x, view.y, view.width, view.height};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (texture_) SDL_RenderCopy(renderer_, texture_, nullptr, &destination);
    SDL_RenderPresent(renderer_);
}

}  // namespace host
