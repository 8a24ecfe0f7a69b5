#include "host/wayland_watch.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <wayland-client.h>

namespace host {

wl_display* wayland_connection_of(SDL_Window* window) {
    if (!window) return nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return nullptr;
    return info.info.wl.display;
}

bool wayland_connection_lost(wl_display* connection) {
    if (!connection) return false;
    if (wl_display_get_error(connection) != 0) return true;
    // A closed end shows as a hang-up even with unread messages before it.
    pollfd socket{wl_display_get_fd(connection), POLLRDHUP, 0};
    return ::poll(&socket, 1, 0) > 0 && (socket.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
}

}  // namespace host
