// The signals that end or pause the run. SIGINT, SIGTERM, SIGQUIT and SIGHUP
// end it cleanly: the handler only notes the signal and wakes the prompt, and
// the host's wait points turn it into a `pc::HostStop`. SIGTSTP (Ctrl-Z)
// stops the run with the terminal's settings put back; SIGCONT (`fg`) takes
// raw mode again. SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGPIPE put the
// terminal and stderr back and then end the process by the same signal,
// through whatever handled it before (a sanitizer's report, or the default).
//
// Only the main thread acts on the stop signals: the handlers pass one that
// lands on another thread on to it, and threads a library starts inside
// `JobSignalsKeptFromNewThreads` do not take the job-control ones at all.
#pragma once

#include <csignal>
#include <cstdint>

namespace host {

// Installs the handlers (without SA_RESTART, so a blocking read returns), and
// puts the terminal back at exit() too (a library that ends the process).
// Called from the main thread before any other thread starts.
void install_stop_signal_handlers();

// The signal that arrived, or 0.
int pending_stop_signal();

// Throws `pc::HostStop` with status 128 + signal if one arrived. Also takes
// raw mode back if the run became the terminal's foreground job again
// without being told by a SIGCONT.
void stop_if_signalled();

// Becomes readable once a stop signal arrived, so that a wait on input also
// wakes for one that lands just before it starts.
int stop_signal_wake_fd();

// How many times the run has been continued after a stop: whoever measures
// wall-clock time across a wait starts afresh when it changes.
uint32_t times_continued();

// While alive, the calling thread has SIGTSTP and SIGCONT blocked, so that
// threads it starts (they inherit the mask) never take them; on the way out
// the mask is as before and a signal that came meanwhile acts then. SDL's own
// threads block the ending signals themselves.
class JobSignalsKeptFromNewThreads {
  public:
    JobSignalsKeptFromNewThreads();
    ~JobSignalsKeptFromNewThreads();
    JobSignalsKeptFromNewThreads(const JobSignalsKeptFromNewThreads&) = delete;
    JobSignalsKeptFromNewThreads& operator=(const JobSignalsKeptFromNewThreads&) = delete;

  private:
    sigset_t before_;
};

}  // namespace host
