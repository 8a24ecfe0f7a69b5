#include "host/stop_signals.h"

#include <csignal>
#include <cstdlib>

#include "host/terminal_modes.h"
#include "pc/host_interfaces.h"

namespace host {
namespace {

volatile std::sig_atomic_t received_signal = 0;
volatile std::sig_atomic_t continued_count = 0;

void note_signal(int signal_number) { received_signal = signal_number; }

void install(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(signal_number, &action, nullptr);
}

// Ctrl-Z: the terminal as it was found, then the stop itself, by the default
// action, so that the shell sees an ordinary stopped job.
void stop_with_terminal_restored(int) {
    suspend_raw_terminal();
    install(SIGTSTP, SIG_DFL);
    sigset_t stop_only;
    sigemptyset(&stop_only);
    sigaddset(&stop_only, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop_only, nullptr);
    std::raise(SIGTSTP);
    // Continued: the handler is ours again.
    install(SIGTSTP, stop_with_terminal_restored);
}

void continue_run(int) {
    resume_raw_terminal();
    continued_count = continued_count + 1;
}

}  // namespace

void install_stop_signal_handlers() {
    for (const int signal_number : {SIGINT, SIGTERM, SIGQUIT, SIGHUP})
        install(signal_number, note_signal);
    install(SIGTSTP, stop_with_terminal_restored);
    install(SIGCONT, continue_run);
    static bool exit_hook_installed = false;
    if (!exit_hook_installed) std::atexit(restore_found_terminal);
    exit_hook_installed = true;
}

int pending_stop_signal() { return received_signal; }

void stop_if_signalled() {
    if (const int signal_number = received_signal) throw pc::HostStop{128 + signal_number, ""};
}

uint32_t times_continued() { return static_cast<uint32_t>(continued_count); }

}  // namespace host
