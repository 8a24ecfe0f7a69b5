// What X11 does when the window is destroyed under the run (an X error on it)
// or the display connection is lost (an I/O error) is, by default, to print
// and exit with the terminal left raw. These handlers take over: a destroyed
// window becomes a flag that the display turns into a clean end of the run;
// a lost connection cannot be returned from, so the terminal is put back and
// the process ends at once with its own message.
#pragma once

namespace host {

// Exit status when the display connection is lost.
constexpr int DISPLAY_LOST_EXIT_STATUS = 1;

// Installs the handlers; called before SDL's video starts, so that SDL's own
// handler passes X errors on to ours. They are never called unless SDL's
// video driver is X11.
void watch_x11_connection();

// Whether an X request failed because the window (or its drawable) is gone.
bool x11_window_destroyed();

}  // namespace host
