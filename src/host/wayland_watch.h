// What SDL does when the Wayland compositor goes away is to send a quit
// event, as when the user asks to quit; and the decoration library under it
// spins for ever when it dispatches events read before the connection
// failed. This tells a lost compositor apart without reading from it, so the
// display can end the run before handing SDL a dead connection.
#pragma once

struct SDL_Window;
struct wl_display;

namespace host {

// The Wayland connection that `window` is shown on; null for no window and
// on every other video driver.
wl_display* wayland_connection_of(SDL_Window* window);

// Whether the compositor has closed its end of `connection` or the
// connection has failed; false for null.
bool wayland_connection_lost(wl_display* connection);

}  // namespace host
