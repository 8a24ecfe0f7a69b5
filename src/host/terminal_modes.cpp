#include "host/terminal_modes.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace host {
namespace {

// Written before raw_on is first set; read only while it is.
int terminal_fd = -1;
termios found_settings{};
termios raw_settings{};
termios raw_as_set{};  // raw_settings as the terminal reports them once set
// Raw mode is on; raw mode is wanted back after a stop.
std::atomic<bool> raw_on{false};
std::atomic<bool> raw_wanted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

sigset_t only(int signal_number) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    return set;
}

// While alive, the calling thread holds off the handlers that change the
// settings (Ctrl-Z's and fg's), so that neither sees a change half-way.
class JobHandlersHeldOff {
  public:
    JobHandlersHeldOff() {
        sigset_t job_control = only(SIGTSTP);
        sigaddset(&job_control, SIGCONT);
        pthread_sigmask(SIG_BLOCK, &job_control, &before_);
    }
    ~JobHandlersHeldOff() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    JobHandlersHeldOff(const JobHandlersHeldOff&) = delete;
    JobHandlersHeldOff& operator=(const JobHandlersHeldOff&) = delete;

  private:
    sigset_t before_;
};

bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The found settings back, where the terminal still has ours: a shell that
// took the terminal back as the run stopped may have set its own already,
// and those stay. From the background the terminal would answer with
// SIGTTOU and stop the run before the settings are back; with it blocked the
// change goes through.
void put_found_settings_back(bool drop_typed_keys) {
    const sigset_t output_stop = only(SIGTTOU);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &output_stop, &before);
    termios now{};
    if (::tcgetattr(terminal_fd, &now) != 0 || same_settings(now, raw_as_set)) {
        if (drop_typed_keys) ::tcflush(terminal_fd, TCIFLUSH);
        ::tcsetattr(terminal_fd, TCSANOW, &found_settings);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

bool enter_raw_terminal(int fd, const termios& found, const termios& raw) {
    const JobHandlersHeldOff held_off;
    terminal_fd = fd;
    found_settings = found;
    raw_settings = raw;
    // TCSANOW, not TCSAFLUSH: a key typed before the prompt waits is kept.
    if (::tcsetattr(fd, TCSANOW, &raw_settings) != 0) return false;
    if (::tcgetattr(fd, &raw_as_set) != 0) raw_as_set = raw_settings;
    raw_on.store(true);
    raw_wanted.store(true);
    return true;
}

void restore_found_terminal() {
    const JobHandlersHeldOff held_off;
    raw_wanted.store(false);
    if (raw_on.exchange(false)) put_found_settings_back(true);
}

void suspend_raw_terminal() {
    const JobHandlersHeldOff held_off;
    if (raw_on.exchange(false)) put_found_settings_back(false);
}

void resume_raw_terminal() {
    if (!raw_wanted.load() || raw_on.load()) return;
    const JobHandlersHeldOff held_off;
    if (!raw_wanted.load() || raw_on.load()) return;
    // Raw settings set from the background would be the foreground job's;
    // SIGTTOU stays unblocked, so that losing the terminal between the check
    // and the change stops the run until `fg` instead.
    if (::tcgetpgrp(terminal_fd) != ::getpgrp()) return;
    if (::tcsetattr(terminal_fd, TCSANOW, &raw_settings) == 0) raw_on.store(true);
}

}  // namespace host
