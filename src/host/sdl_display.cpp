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
    // The window's own framebuffer (on X11 a shared-memory image), which
    // the picture is scaled into here: a 320-pixel picture scaled by whole
    // rows costs less than handing it to a GL driver that may itself be
    // software, and every window pixel is exactly one picture pixel.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    window_ = SDL_CreateWindow("KELVORA", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               DEFAULT_WIDTH, DEFAULT_HEIGHT, SDL_WINDOW_RESIZABLE);
    if (!window_ || !SDL_GetWindowSurface(window_)) {
        const std::string error = SDL_GetError();
        close();
        throw pc::HostStop{1, "kelvora: cannot open a window: " + error};
    }
    redraw();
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
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    drawn_surface_ = nullptr;
    bars_uncertain_ = true;
    on_screen_width_ = 0;
    on_screen_height_ = 0;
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
        pending_.empty() ? same_picture(on_screen_, on_screen_width_, on_screen_height_, frame)
                         : same_picture(pending_.back().rgb, pending_.back().width,
                                        pending_.back().height, frame);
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
                    bars_uncertain_ = true;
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

// Puts the frame on screen; its buffer takes the picture it replaces. Only
// the rows that differ from that picture are drawn again.
void SdlDisplay::present(PendingFrame& frame) {
    const bool same_size = on_screen_width_ == frame.width && on_screen_height_ == frame.height;
    rows_changed_.assign(frame.height, 1);
    const size_t row_bytes = size_t{frame.width} * BYTES_PER_PIXEL;
    for (size_t y = 0; same_size && y < frame.height; ++y) {
        rows_changed_[y] = !std::equal(frame.rgb.begin() + ptrdiff_t(y * row_bytes),
                                       frame.rgb.begin() + ptrdiff_t((y + 1) * row_bytes),
                                       on_screen_.begin() + ptrdiff_t(y * row_bytes));
    }
    on_screen_.swap(frame.rgb);
    on_screen_width_ = frame.width;
    on_screen_height_ = frame.height;
    draw(rows_changed_);
    ++frames_presented_;
    last_presented_frame_number_ = frame.frame_number;
}

void SdlDisplay::redraw() { draw({}); }

// Draws the picture on screen into the window, with black bars around it:
// all of it when the window was resized or uncovered, otherwise the rows
// flagged in `rows` (all when empty).
void SdlDisplay::draw(std::span<const uint8_t> rows) {
    if (!window_) return;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    const ViewRect view = fit_picture(surface->w, surface->h);
    const bool whole = view != drawn_view_ || surface != drawn_surface_ || bars_uncertain_;
    if (whole) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        drawn_view_ = view;
        drawn_surface_ = surface;
        bars_uncertain_ = false;
        rows = {};
    }
    if (on_screen_width_ == 0 || view.width <= 0) {
        SDL_UpdateWindowSurface(window_);
        return;
    }
    const bool direct = surface->format->BytesPerPixel == 4 && surface->format->Rloss == 0 &&
                        surface->format->Gloss == 0 && surface->format->Bloss == 0;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    const std::vector<RowBand>* bands = nullptr;
    if (direct) {
        // Straight into the window's pixels.
        auto* origin = static_cast<uint32_t*>(surface->pixels) +
                       ptrdiff_t{view.y} * (surface->pitch / 4) + view.x;
        const PixelLayout layout{surface->format->Rshift, surface->format->Gshift,
                                 surface->format->Bshift};
        bands = &scaler_.scale(on_screen_, on_screen_width_, on_screen_height_, origin,
                               surface->pitch / 4, view.width, view.height, layout, rows);
    } else {
        // Any other window format: scaled into 32-bit pixels, then converted
        // by SDL, all of it.
        staging_.resize(size_t(view.width) * size_t(view.height));
        bands = &scaler_.scale(on_screen_, on_screen_width_, on_screen_height_, staging_.data(),
                               view.width, view.width, view.height, PixelLayout{});
        auto* origin = static_cast<uint8_t*>(surface->pixels) + ptrdiff_t{view.y} * surface->pitch +
                       ptrdiff_t{view.x} * surface->format->BytesPerPixel;
        SDL_ConvertPixels(view.width, view.height, SDL_PIXELFORMAT_RGB888, staging_.data(),
                          view.width * 4, surface->format->format, origin, surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (whole) {
        SDL_UpdateWindowSurface(window_);
        return;
    }
    update_rects_.clear();
    for (const RowBand& band : *bands) {
        update_rects_.push_back(
            SDL_Rect{view.x, view.y + band.first, view.width, band.end - band.first});
    }
    if (!update_rects_.empty()) {
        SDL_UpdateWindowSurfaceRects(window_, update_rects_.data(),
                                     static_cast<int>(update_rects_.size()));
    }
}

}  // namespace host
