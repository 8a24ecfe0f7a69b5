#include "host/sdl_video.h"

#include <SDL.h>

#include "host/held_stderr.h"
#include "host/x11_watch.h"

namespace host {
namespace {

// Drivers that show nothing; SDL falls back on them when there is no display.
bool shows_nothing(std::string_view driver) { return driver == "offscreen" || driver == "dummy"; }

}  // namespace

SdlVideo::SdlVideo() {
    // SIGINT and SIGTERM are ours (see stop_signals.h), not SDL's quit events.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Before SDL's own X11 handler, which passes errors on to the one it
    // found and puts that one back when it shuts down.
    watch_x11_connection();
    started_ = with_held_stderr(HeldText::pass_on_success, [this] {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            error_ = sdl_error_or("SDL's video did not start");
            return false;
        }
        // An invisible driver counts only when SDL was told to use it.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver && shows_nothing(driver) && !SDL_GetHint(SDL_HINT_VIDEODRIVER)) {
            error_ = "no X11 or Wayland display";
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return false;
        }
        return true;
    });
}

SdlVideo::~SdlVideo() { SDL_Quit(); }

std::string sdl_error_or(std::string_view otherwise) {
    const char* error = SDL_GetError();
    if (error && *error) return error;
    return std::string(otherwise);
}

}  // namespace host
