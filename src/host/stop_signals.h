// SIGINT and SIGTERM end the run cleanly: the handler only notes the signal,
// and the host's wait points turn it into a `pc::HostStop`.
#pragma once

namespace host {

// Installs the handlers (without SA_RESTART, so a blocking read returns).
void install_stop_signal_handlers();

// The signal that arrived, or 0.
int pending_stop_signal();

// Throws `pc::HostStop` with status 128 + signal if one arrived.
void stop_if_signalled();

}  // namespace host
