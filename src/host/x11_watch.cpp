/*
 * Replaces Xlib's two process-wide error callbacks: a failed request only updates a flag for later
 * polling, while a lost connection ends the process from inside the callback.
 */
#include "host/x11_watch.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include "host/terminal_modes.h"
#include "host/user_messages.h"

namespace host {
namespace {

// Stays true once set; nothing here clears it.
bool window_destroyed = false;

int note_x11_error(Display*, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) window_destroyed = true;
    // Xlib ignores this value.
    return 0;
}

[[noreturn]] int end_on_lost_display(Display*) {
    restore_found_terminal();
    tell_user("kelvora: the connection to the display was lost");
    ::_exit(DISPLAY_LOST_EXIT_STATUS);
}

}  // namespace

void watch_x11_connection() {
    XSetErrorHandler(note_x11_error);
    XSetIOErrorHandler(end_on_lost_display);
}

bool x11_window_destroyed() { return window_destroyed; }

}  // namespace host
