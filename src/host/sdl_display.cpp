#include "host/sdl_display.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <string_view>

#include "host/sdl_video.h"
#include "host/stop_signals.h"
#include "host/wayland_watch.h"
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

constexpr const char* COMPOSITOR_LOST = "kelvora: the connection to the compositor was lost";
constexpr int PUMPS_TO_READ_THE_END = 4;

// A Wayland compositor gone while no window is open: SDL, reading the end of
// the connection, sends a quit that nothing else could have sent. Each pump
// reads at most a buffer of the connection; what the compositor sent before
// it went comes before the end.
bool compositor_lost_without_window() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::string_view(driver) != "wayland") return false;
    for (int pump = 0; pump < PUMPS_TO_READ_THE_END; ++pump) {
        SDL_PumpEvents();
        if (SDL_PeepEvents(nullptr, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) return true;
    }
    return false;
}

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
    if (compositor_lost_without_window()) throw pc::HostStop{1, COMPOSITOR_LOST};
    // The window's own framebuffer where the driver has one (on X11 a
    // shared-memory image), which the picture is scaled into here: a
    // 320-pixel picture scaled by whole rows costs less than handing it to a
    // GL driver that may itself be software, and every window pixel is
    // exactly one picture pixel.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A reason given below is SDL's for this window, or ours.
    SDL_ClearError();
    // Hidden until it is known how the picture gets in and that the
    // compositor, if any, is still there.
    window_ =
        SDL_CreateWindow("KELVORA", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, DEFAULT_WIDTH,
                         DEFAULT_HEIGHT, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (!window_) fail_to_open(sdl_error_or("the video driver made no window"));
    wayland_connection_ = wayland_connection_of(window_);
    if (SDL_GetWindowSurface(window_)) {
        path_ = WindowPath::framebuffer;
    } else if (make_renderer()) {
        path_ = WindowPath::renderer;
    } else {
        fail_to_open(
            sdl_error_or("the video driver gives it neither a framebuffer nor a renderer"));
    }
    // Showing the window waits for the compositor's first word, for ever if
    // the compositor has gone.
    if (wayland_connection_lost(wayland_connection_)) {
        close();
        throw pc::HostStop{1, COMPOSITOR_LOST};
    }
    // The emulated screen has no pointer.
    SDL_ShowCursor(SDL_DISABLE);
    SDL_ShowWindow(window_);
    redraw();
    frames_presented_ = 0;
    last_presented_frame_number_ = 0;
}

void SdlDisplay::fail_to_open(const std::string& reason) {
    close();
    if (compositor_lost_without_window()) throw pc::HostStop{1, COMPOSITOR_LOST};
    throw pc::HostStop{1, "kelvora: cannot open a window: " + reason};
}

// A renderer that scales the picture itself. Without vsync: a frame is shown
// when its sound is heard, and a wait for the compositor would hold up the
// run.
bool SdlDisplay::make_renderer() {
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    return renderer_ != nullptr;
}

void SdlDisplay::text_mode_set() {
    const auto give_up = std::chrono::steady_clock::now() + LAST_FRAMES_LIMIT;
    while (window_ && !pending_.empty() && std::chrono::steady_clock::now() < give_up)
        wait(LAST_FRAMES_WAIT_MS);
    close();
}

void SdlDisplay::close() {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = nullptr;
    texture_width_ = 0;
    texture_height_ = 0;
    if (renderer_) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    wayland_connection_ = nullptr;
    path_ = WindowPath::none;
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
    if (wayland_connection_lost(wayland_connection_)) throw pc::HostStop{1, COMPOSITOR_LOST};
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT:
                // SDL's word, too, for a Wayland compositor gone.
                if (wayland_connection_lost(wayland_connection_))
                    throw pc::HostStop{1, COMPOSITOR_LOST};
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

// Draws the picture on screen into the window, with black bars around it.
// `rows` flags the picture rows that changed since it was last drawn; empty:
// the window needs the picture again as it is (it was opened, resized or
// uncovered).
void SdlDisplay::draw(std::span<const uint8_t> rows) {
    if (renderer_) {
        draw_with_renderer(rows);
    } else if (window_) {
        draw_into_framebuffer(rows);
    }
}

// The renderer's texture holds the picture at its own size and takes only
// the rows that changed; the renderer scales it, sampling at each window
// pixel's centre as the scaler does, and draws the whole window each time,
// as its buffers are swapped.
void SdlDisplay::draw_with_renderer(std::span<const uint8_t> rows) {
    const int width = on_screen_width_;
    const int height = on_screen_height_;
    if (width > 0 && (width != texture_width_ || height != texture_height_)) {
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                     width, height);
        if (!texture_) {
            texture_width_ = 0;
            texture_height_ = 0;
            return;
        }
        SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
        texture_width_ = width;
        texture_height_ = height;
        rows_changed_.assign(size_t(height), 1);
        rows = rows_changed_;
    }
    if (texture_ && !rows.empty()) {
        staging_.resize(size_t(width) * size_t(height));
        const std::vector<RowBand>& bands = scaler_.scale(
            on_screen_, width, height, staging_.data(), width, width, height, PixelLayout{}, rows);
        for (const RowBand& band : bands) {
            const SDL_Rect area{0, band.first, width, band.end - band.first};
            SDL_UpdateTexture(texture_, &area, staging_.data() + ptrdiff_t{band.first} * width,
                              width * 4);
        }
    }
    int output_width = 0;
    int output_height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &output_width, &output_height) != 0) return;
    const ViewRect view = fit_picture(output_width, output_height);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
    if (!texture_ || view.width <= 0) {
        SDL_RenderClear(renderer_);
    } else {
        // The bars, then the picture: each window pixel is drawn once.
        const SDL_Rect bars[] = {
            {0, 0, output_width, view.y},
            {0, view.y + view.height, output_width, output_height - view.y - view.height},
            {0, view.y, view.x, view.height},
            {view.x + view.width, view.y, output_width - view.x - view.width, view.height},
        };
        for (const SDL_Rect& bar : bars) {
            if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(renderer_, &bar);
        }
        const SDL_Rect area{view.x, view.y, view.width, view.height};
        SDL_RenderCopy(renderer_, texture_, nullptr, &area);
    }
    SDL_RenderPresent(renderer_);
}

// Scaled here into the window's own pixels, all of them when the window's
// surface or the view in it is new or uncertain; only what changed is handed
// on.
void SdlDisplay::draw_into_framebuffer(std::span<const uint8_t> rows) {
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
