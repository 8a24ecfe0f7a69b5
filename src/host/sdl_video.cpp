#include "host/sdl_video.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

namespace host {
namespace {

// Drivers that show nothing; SDL falls back on them when there is no display.
bool shows_nothing(std::string_view driver) { return driver == "offscreen" || driver == "dummy"; }

// Runs `start` with stderr held in a temporary file: what the display
// libraries print is passed on when the start succeeds and dropped when it
// fails, since the failure is then told in one line of our own.
template <typename Start>
bool with_held_stderr(Start start) {
    std::FILE* held = std::tmpfile();
    const int saved = held ? ::dup(STDERR_FILENO) : -1;
    if (saved < 0) {
        if (held) std::fclose(held);
        return start();
    }
    std::fflush(stderr);
    ::dup2(::fileno(held), STDERR_FILENO);
    const bool started = start();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    if (started) {
        std::rewind(held);
        char buffer[512];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, held)) > 0) std::fwrite(buffer, 1, got, stderr);
    }
    std::fclose(held);
    return started;
}

}  // namespace

SdlVideo::SdlVideo() {
    // SIGINT and SIGTERM are ours (see stop_signals.h), not SDL's quit events.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    started_ = with_held_stderr([this] {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            error_ = SDL_GetError();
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

}  // namespace host
