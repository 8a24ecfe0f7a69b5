#include "host/terminal_modes.h"

#include <unistd.h>

#include <csignal>

namespace host {
namespace {

int terminal_fd = -1;
termios found_settings{};
termios raw_settings{};
// Raw mode is on; raw mode is wanted back after a stop.
volatile std::sig_atomic_t raw_on = 0;
volatile std::sig_atomic_t raw_wanted = 0;

}  // namespace

bool enter_raw_terminal(int fd, const termios& found, const termios& raw) {
    terminal_fd = fd;
    found_settings = found;
    raw_settings = raw;
    // TCSANOW, not TCSAFLUSH: a key typed before the prompt waits is kept.
    if (::tcsetattr(fd, TCSANOW, &raw_settings) != 0) return false;
    raw_on = 1;
    raw_wanted = 1;
    return true;
}

void restore_found_terminal() {
    raw_wanted = 0;
    if (!raw_on) return;
    ::tcsetattr(terminal_fd, TCSAFLUSH, &found_settings);
    raw_on = 0;
}

void suspend_raw_terminal() {
    if (!raw_on) return;
    ::tcsetattr(terminal_fd, TCSANOW, &found_settings);
    raw_on = 0;
}

void resume_raw_terminal() {
    if (!raw_wanted || raw_on) return;
    // From the background the terminal is not ours to set (and trying would
    // stop the run again); raw mode returns at the next `fg`.
    if (::tcgetpgrp(terminal_fd) != ::getpgrp()) return;
    if (::tcsetattr(terminal_fd, TCSANOW, &raw_settings) == 0) raw_on = 1;
}

}  // namespace host
