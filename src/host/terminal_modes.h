// The terminal's settings as the run found them and as the prompt sets them,
// kept where the signal handlers can reach them: every way out puts the found
// settings back, a stop (Ctrl-Z) puts them back until `fg` takes raw mode
// again. Everything here is async-signal-safe.
#pragma once

#include <termios.h>

namespace host {

// Records the settings found on `fd` and the raw ones to use, and sets raw.
// Returns false (and changes nothing) if the raw settings could not be set.
bool enter_raw_terminal(int fd, const termios& found, const termios& raw);

// Puts the found settings back (keys typed but not read are dropped), if raw
// mode is on, even from the background, unless another program (a shell that
// has taken the terminal back) has set its own since; safe to call again,
// from any thread.
void restore_found_terminal();

// For a stop: the found settings back as above (the shell may have taken the
// terminal already), remembering that raw mode is wanted.
void suspend_raw_terminal();
// After `fg`: raw mode again if it was on before the stop and the run is the
// terminal's foreground job; a run in the background leaves the terminal to
// whoever has it.
void resume_raw_terminal();

}  // namespace host
