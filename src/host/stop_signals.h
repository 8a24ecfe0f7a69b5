// The signals that end or pause the run. SIGINT, SIGTERM, SIGQUIT and SIGHUP
// end it cleanly: the handler only notes the signal, and the host's wait
// points turn it into a `pc::HostStop`. SIGTSTP (Ctrl-Z) stops the run with
// the terminal's settings put back; SIGCONT (`fg`) takes raw mode again.
#pragma once

#include <cstdint>

namespace host {

// Installs the handlers (without SA_RESTART, so a blocking read returns), and
// puts the terminal back at exit() too (a library that ends the process).
void install_stop_signal_handlers();

// The signal that arrived, or 0.
int pending_stop_signal();

// Throws `pc::HostStop` with status 128 + signal if one arrived.
void stop_if_signalled();

// How many times the run has been continued after a stop: whoever measures
// wall-clock time across a wait starts afresh when it changes.
uint32_t times_continued();

}  // namespace host
