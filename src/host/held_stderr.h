// Holds what libraries print on stderr while they start or probe devices, so
// that the user sees kelvora's own one-line account instead of their noise.
// Only their noise: kelvora's own lines go to the terminal's stderr kept
// aside (`terminal_stderr_fd`), a sanitizer reports there too, and a fatal
// signal puts the held text out before the process ends.
#pragma once

#include <functional>

namespace host {

enum class HeldText { pass_on_success, drop };

// Runs `start` with stderr sent to a temporary file; afterwards the text is
// written out if `start` returned true and `what` is pass_on_success, and
// dropped otherwise. The threads `start` starts do not take the job-control
// signals (see stop_signals.h). One hold at a time; an inner call just runs
// `start`.
bool with_held_stderr(HeldText what, const std::function<bool()>& start);

// Where kelvora's own lines go: the real stderr, also while it is held.
int terminal_stderr_fd();

// For a fatal signal: stderr back where it was, with what was held so far
// written out first. Async-signal-safe; does nothing when nothing is held.
void put_back_held_stderr();

}  // namespace host
