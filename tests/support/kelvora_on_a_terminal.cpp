/*
 * Runs a program as a child process on a pseudo-terminal opened here, so that a test can type
 * keys, send signals and look at what comes back. The constructor forks, the child arranges its
 * terminal, streams and environment before exec, and the parent keeps non-blocking descriptors.
 * Nothing reads in the background: waiting methods such as wait_for_output alternate between a
 * check for the child's end and a short drain, which appends new bytes to the strings they search.
 * still_running reaps the child and records its end once; the destructor kills a child whose end
 * was not recorded.
 */
#include "support/kelvora_on_a_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "support/terminal_settings.h"

namespace testing_host {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Cursor home, then erase the display. last_text_screen looks for these seven bytes as one run, so
// their order matters.
const std::string CLEAR_SCREEN = "\x1b[H\x1b[2J";

// A shell script that runs kelvora ($0) as one command of several, so that
// the shell forks it rather than exec'ing it, and ends with its status.
constexpr char NOT_EXECING_SCRIPT[] = "\"$0\"; status=$?; echo done; exit $status";

// The process the shell forked for kelvora, waiting for it to appear.
pid_t child_of(pid_t parent) {
    const auto deadline = Clock::now() + Kelvora::START_LIMIT;
    while (Clock::now() < deadline) {
        // The main thread's id equals the process id, hence the same number twice. While there is
        // no child the file is empty, the extraction fails and the loop tries again.
        std::ifstream children("/proc/" + std::to_string(parent) + "/task/" +
                               std::to_string(parent) + "/children");
        pid_t child = 0;
        if (children >> child) return child;
        std::this_thread::sleep_for(5ms);
    }
    throw std::runtime_error("the shell started no kelvora");
}

}  // namespace

std::string without_carriage_returns(std::string text) {
    std::erase(text, '\r');
    return text;
}

char process_state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The state follows the command name in parentheses, and the name may itself hold ')' or
    // spaces, so the last ')' counts: "7 (a) b) S 1" gives 'S'. For a process that is gone the
    // line is empty and the result 0.
    const size_t name_end = line.rfind(')');
    return name_end == std::string::npos || name_end + 2 >= line.size() ? 0 : line[name_end + 2];
}

Kelvora::Kelvora(const std::filesystem::path& folder, const KelvoraStart& start) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    // The parent keeps slave_ open as well, so the settings can still be read through it after the
    // child has ended.
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
        throw std::runtime_error("openpty");
    ::tcgetattr(slave_, &settings_before_);
    // Errors and job reports flow from the child to the test, commands from the test to the child.
    int error_pipe[2];
    int job_pipe[2];
    int command_pipe[2];
    if (::pipe(error_pipe) != 0 || ::pipe(job_pipe) != 0 || ::pipe(command_pipe) != 0)
        throw std::runtime_error("pipe");
    pid_ = ::fork();
    // setsid has to come first: only a session leader without a terminal can take slave_ as its
    // controlling terminal, and without one, control keys would raise no signals.
    if (pid_ == 0) {
        ::setsid();
        ::ioctl(slave_, TIOCSCTTY, 0);
        ::close(job_pipe[0]);
        ::close(command_pipe[1]);
        // As a shell leaves them: no core files, SIGPIPE at its default.
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        ::signal(SIGPIPE, SIG_DFL);
        // With a job, everything below runs in the grandchild. Its parent stays inside
        // run_as_a_job and leaves by _exit.
        if (start.as_a_job) run_as_a_job(job_pipe[1], command_pipe[0]);
        const int input = start.input_from_terminal ? slave_ : ::open("/dev/null", O_RDONLY);
        ::dup2(input, STDIN_FILENO);
        ::dup2(slave_, STDOUT_FILENO);
        ::dup2(start.errors_to_terminal ? slave_ : error_pipe[1], STDERR_FILENO);
        ::close(master_);
        ::close(error_pipe[0]);
        // _exit skips the exit handlers and stdio buffers copied from the test process. Status 126
        // means the folder could not be entered, 127 that exec failed.
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        if (start.x_display.empty()) {
            ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        } else {
            ::unsetenv("SDL_VIDEODRIVER");
            ::setenv("DISPLAY", start.x_display.c_str(), 1);
        }
        if (start.pulse_server.empty()) {
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        } else {
            ::setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
            ::setenv("PULSE_SERVER", ("unix:" + start.pulse_server).c_str(), 1);
        }
        // Runs in the child, so changes to the environment here do not reach the test process, and
        // they can override the settings above.
        if (start.last_setup) start.last_setup();
        // The argument after the script becomes its $0, so the path needs no quoting inside the
        // script text.
        if (start.under_a_shell_that_does_not_exec) {
            ::execl("/bin/sh", "sh", "-c", NOT_EXECING_SCRIPT, KELVORA_BINARY,
                    static_cast<char*>(nullptr));
        } else {
            ::execl(KELVORA_BINARY, "kelvora", static_cast<char*>(nullptr));
        }
        ::_exit(127);
    }
    ::close(error_pipe[1]);
    ::close(job_pipe[1]);
    ::close(command_pipe[0]);
    errors_ = error_pipe[0];
    jobs_ = job_pipe[0];
    commands_ = command_pipe[1];
    // pid_ stays the direct child, the one process waitpid can reap here, while kelvora_pid_ may
    // lie deeper. As a job under a shell, pid_ could be 100, the job's shell 101 and kelvora_pid_
    // 102.
    kelvora_pid_ = pid_;
    // This read must block until the id arrives, so O_NONBLOCK is set further down. The parent has
    // already closed its write end, so a child that ends without reporting gives end of file and
    // the exception.
    if (start.as_a_job &&
        ::read(jobs_, &kelvora_pid_, sizeof kelvora_pid_) != sizeof kelvora_pid_) {
        throw std::runtime_error("no job");
    }
    if (start.under_a_shell_that_does_not_exec) kelvora_pid_ = child_of(kelvora_pid_);
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
    ::fcntl(jobs_, F_SETFL, O_NONBLOCK);
    ::fcntl(errors_, F_SETFL, O_NONBLOCK);
}

Kelvora::~Kelvora() {
    // Once ended_ is set the child has been reaped and its id may be reused, so it must not be
    // signalled.
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    ::close(master_);
    ::close(slave_);
    ::close(errors_);
    ::close(jobs_);
    ::close(commands_);
}

// In the child: acts as a shell with job control. Forks the job, puts it in
// the foreground, tells its id and each stop ('T') and continuation ('C') on
// `report`, and ends with its exit status. As a shell does, it takes the
// terminal back the moment the job stops, and on 'f' from `commands` (fg)
// gives it back and sends SIGCONT. Returns in the job.
void Kelvora::run_as_a_job(int report, int commands) {
    ::signal(SIGTTOU, SIG_IGN);
    // SIGTTOU is ignored before the fork because tcsetpgrp from a background group raises it, and
    // the job is in the background until its own call succeeds. Both sides call setpgid, so the
    // group exists whichever of them runs first.
    const pid_t job = ::fork();
    if (job == 0) {
        ::setpgid(0, 0);
        ::tcsetpgrp(slave_, ::getpid());
        ::signal(SIGTTOU, SIG_DFL);
        ::close(report);
        ::close(commands);
        return;
    }
    ::setpgid(job, job);
    ::write(report, &job, sizeof job);
    // Blocked, SIGCHLD stays pending and can be read from a signalfd, so one poll waits for job
    // changes and commands alike. A change that came before the block is found by the first
    // waitpid, which runs before the first poll.
    sigset_t child_changes;
    sigemptyset(&child_changes);
    sigaddset(&child_changes, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &child_changes, nullptr);
    pollfd events[2] = {{::signalfd(-1, &child_changes, SFD_CLOEXEC), POLLIN, 0},
                        {commands, POLLIN, 0}};
    for (;;) {
        int status = 0;
        const pid_t changed = ::waitpid(job, &status, WNOHANG | WUNTRACED | WCONTINUED);
        if (changed < 0) ::_exit(125);
        if (changed == job) {
            // The terminal is taken back before 'T' is written, so a test that has read 'T' finds
            // this already done.
            if (WIFSTOPPED(status)) {
                ::tcsetpgrp(slave_, ::getpgrp());
                ::write(report, "T", 1);
            }
            if (WIFCONTINUED(status)) ::write(report, "C", 1);
            if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
            // A job killed by a signal therefore shows as exit status 124, not as 1000 + the
            // signal.
            if (WIFSIGNALED(status)) ::_exit(124);
            // Several changes can share one SIGCHLD, so waitpid is repeated until it has nothing
            // more to tell.
            continue;
        }
        ::poll(events, 2, -1);
        if (events[0].revents != 0) {
            signalfd_siginfo info{};
            ::read(events[0].fd, &info, sizeof info);
        }
        if (events[1].revents != 0) {
            char command = 0;
            // End of file means the test closed its end, and this process then ends too.
            if (::read(commands, &command, 1) != 1) ::_exit(125);
            // The terminal is handed over before SIGCONT, so the job wakes up in the foreground.
            // The negative id reaches the whole group, a shell and its kelvora together.
            if (command == 'f') {
                ::tcsetpgrp(slave_, job);
                ::kill(-job, SIGCONT);
            }
        }
    }
}

// Searches everything since the start, so text shown earlier matches at once. `text` must have
// plain "\n" line ends, as the carriage returns are removed first.
bool Kelvora::wait_for_output(const std::string& text, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (terminal_text().find(text) == std::string::npos) {
        if (Clock::now() > deadline || !still_running()) return false;
        drain(20);
    }
    return true;
}

bool Kelvora::wait_for_error_output(const std::string& text, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (error_output_.find(text) == std::string::npos) {
        if (Clock::now() > deadline || !still_running()) return false;
        drain(20);
    }
    return true;
}

// Draining meanwhile also keeps the child from blocking on a full pipe or terminal buffer.
bool Kelvora::keeps_running_for(std::chrono::milliseconds time) {
    const auto until = Clock::now() + time;
    while (Clock::now() < until) {
        if (!still_running()) return false;
        drain(20);
    }
    return true;
}

void Kelvora::type(const std::string& keys) { ::write(master_, keys.data(), keys.size()); }

void Kelvora::signal(int signal_number) { ::kill(kelvora_pid_, signal_number); }

bool Kelvora::wait_for_job(char what) {
    const auto deadline = Clock::now() + END_LIMIT;
    while (Clock::now() < deadline && still_running()) {
        char got = 0;
        // Reports are used up as they are read: with "TC" waiting, a wait for 'C' discards the
        // 'T', and a later wait for 'T' needs a new stop.
        while (::read(jobs_, &got, 1) == 1) {
            if (got == what) return true;
        }
        drain(20);
    }
    return false;
}

void Kelvora::fg() { ::write(commands_, "f", 1); }

// The result is the actual state, not whether the wish came true: kelvora_stopped(false) returns
// false when kelvora is running as wanted.
bool Kelvora::kelvora_stopped(bool wanted, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while ((process_state(kelvora_pid_) == 'T') != wanted && Clock::now() < deadline) drain(5);
    return process_state(kelvora_pid_) == 'T';
}

// If the link cannot be read, the result is an empty string.
std::string Kelvora::stderr_target() const {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/" + std::to_string(kelvora_pid_) + "/fd/2", error)
        .string();
}

bool Kelvora::still_running() {
    if (ended_) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) record_end(status);
    return !ended_;
}

bool Kelvora::wait_for_end(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (still_running()) {
        if (Clock::now() > deadline) return false;
        drain(20);
    }
    // Collects what was written just before the end and still sits in the terminal or the pipe.
    drain(50);
    return true;
}

std::string Kelvora::last_text_screen() const {
    const size_t clear = output_.rfind(CLEAR_SCREEN);
    const size_t from = clear == std::string::npos ? 0 : clear + CLEAR_SCREEN.size();
    return without_carriage_returns(output_.substr(from));
}

bool Kelvora::terminal_settings_restored() const {
    termios after{};
    ::tcgetattr(slave_, &after);
    return same_settings(settings_before_, after);
}

// A change of settings produces no output to wait for, so it is polled. Keys typed before it would
// still be echoed and held until a line end.
bool Kelvora::wait_for_raw_terminal() {
    const auto deadline = Clock::now() + START_LIMIT;
    while (!terminal_raw()) {
        if (Clock::now() > deadline || !still_running()) return false;
        drain(5);
    }
    return true;
}

bool Kelvora::terminal_raw() const {
    termios now{};
    ::tcgetattr(slave_, &now);
    return (now.c_lflag & (ECHO | ICANON)) == 0;
}

void Kelvora::record_end(int status) {
    ended_ = true;
    // Exit statuses stop at 255, so the ranges cannot meet: exit 3 gives 3, SIGKILL (9) gives
    // 1009.
    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

// wait_ms is an upper bound: new output or a hang-up ends the poll sooner. The reads then go on
// until nothing is left, which needs both descriptors non-blocking.
void Kelvora::drain(int wait_ms) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {errors_, POLLIN, 0}};
    ::poll(fds, 2, wait_ms);
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(master_, buffer, sizeof buffer)) > 0)
        output_.append(buffer, static_cast<size_t>(got));
    while ((got = ::read(errors_, buffer, sizeof buffer)) > 0)
        error_output_.append(buffer, static_cast<size_t>(got));
}

}  // namespace testing_host
