// The program as a process on a terminal: every way out of a run ends with its
// message and exit status, puts the terminal back as it was and leaves the
// current directory as it found it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "support/module_builder.h"
#include "support/scratch_directory.h"

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto START_LIMIT = 20s;
constexpr auto END_LIMIT = 20s;
// After the key: the logo fades in for about a second of real time, then the
// module loads and the music starts.
constexpr auto INTO_THE_RUN = 3s;

const std::string PROMPT_END = "5: 250h\n\n?";
const std::string CLEAR_SCREEN = "\x1b[H\x1b[2J";
const std::string PLAYER_ERROR = "ERRRRoR!: GUS Init FaILeD oR KeLvOrA.MoD is missing!\n\n";
const std::string OPEN_ERROR_CODE_2 = "\nB\u00c6D Or MiZZinG KeLvOrA.DaT ! DoZERRoRCoDe: 2";
const std::string OPEN_ERROR_CODE_5 = "\nB\u00c6D Or MiZZinG KeLvOrA.DaT ! DoZERRoRCoDe: 5";
const std::string END_OF_INPUT = "kelvora: end of input while waiting for a key\n";

#if defined(__SANITIZE_ADDRESS__)
constexpr bool ADDRESS_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool ADDRESS_SANITIZER = true;
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif

// A shell script that runs kelvora ($0) as one command of several, so that
// the shell forks it rather than exec'ing it, and ends with its status.
constexpr char NOT_EXECING_SCRIPT[] = "\"$0\"; status=$?; echo done; exit $status";

// Name, kind, size and modification time of everything under a folder.
using Listing = std::map<std::string, std::string>;

Listing list(const std::filesystem::path& folder) {
    Listing listing;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        struct stat info {};
        ::lstat(entry.path().c_str(), &info);
        listing[entry.path().lexically_relative(folder).string()] =
            std::to_string(info.st_mode) + " " + std::to_string(info.st_size) + " " +
            std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
    }
    return listing;
}

bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

std::string without_carriage_returns(std::string text) {
    std::erase(text, '\r');
    return text;
}

// How kelvora is started.
struct Start {
    bool input_from_terminal = true;
    bool errors_to_terminal = false;  // stderr on the terminal too, not a pipe
    std::string x_display;  // an X display to open the window on; none: SDL's invisible driver
    // Started as a shell starts a job: in a process group of its own in the
    // terminal's foreground, under a parent in the terminal's session, so that
    // Ctrl-Z can stop it (an orphaned group ignores it).
    bool as_a_job = false;
    // The job is `sh -c` running kelvora as one command of several, in the
    // same process group, not exec'd.
    bool under_a_shell_that_does_not_exec = false;
    // A PulseAudio server socket to probe instead of SDL's invisible sound
    // driver.
    std::string pulse_server;
};

// A process's state letter from /proc ('T' stopped), or 0 if it is gone.
char process_state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t name_end = line.rfind(')');
    return name_end == std::string::npos || name_end + 2 >= line.size() ? 0 : line[name_end + 2];
}

// kelvora started in a scratch folder on a fresh pseudo-terminal, with SDL's
// invisible audio driver and, unless told of an X display, its invisible
// video driver; stderr goes to a pipe of its own unless told otherwise.
class Kelvora {
  public:
    explicit Kelvora(const std::filesystem::path& folder, const Start& start = {}) {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
            throw std::runtime_error("openpty");
        ::tcgetattr(slave_, &settings_before_);
        int error_pipe[2];
        int job_pipe[2];
        int command_pipe[2];
        if (::pipe(error_pipe) != 0 || ::pipe(job_pipe) != 0 || ::pipe(command_pipe) != 0)
            throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            ::ioctl(slave_, TIOCSCTTY, 0);
            ::close(job_pipe[0]);
            ::close(command_pipe[1]);
            // As a shell leaves them: no core files, SIGPIPE at its default.
            const rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
            ::signal(SIGPIPE, SIG_DFL);
            if (start.as_a_job) run_as_a_job(job_pipe[1], command_pipe[0]);
            const int input = start.input_from_terminal ? slave_ : ::open("/dev/null", O_RDONLY);
            ::dup2(input, STDIN_FILENO);
            ::dup2(slave_, STDOUT_FILENO);
            ::dup2(start.errors_to_terminal ? slave_ : error_pipe[1], STDERR_FILENO);
            ::close(master_);
            ::close(error_pipe[0]);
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
        kelvora_pid_ = pid_;
        if (start.as_a_job &&
            ::read(jobs_, &kelvora_pid_, sizeof kelvora_pid_) != sizeof kelvora_pid_) {
            throw std::runtime_error("no job");
        }
        if (start.under_a_shell_that_does_not_exec) kelvora_pid_ = child_of(kelvora_pid_);
        ::fcntl(master_, F_SETFL, O_NONBLOCK);
        ::fcntl(jobs_, F_SETFL, O_NONBLOCK);
        ::fcntl(errors_, F_SETFL, O_NONBLOCK);
    }

    ~Kelvora() {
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

    // In the child: acts as a shell with job control. Forks the job, puts it
    // in the foreground, tells its id and each stop ('T') and continuation
    // ('C') on `report`, and ends with its exit status. As a shell does, it
    // takes the terminal back the moment the job stops, and on 'f' from
    // `commands` (fg) gives it back and sends SIGCONT. Returns in the job.
    void run_as_a_job(int report, int commands) {
        ::signal(SIGTTOU, SIG_IGN);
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
                if (WIFSTOPPED(status)) {
                    ::tcsetpgrp(slave_, ::getpgrp());
                    ::write(report, "T", 1);
                }
                if (WIFCONTINUED(status)) ::write(report, "C", 1);
                if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
                if (WIFSIGNALED(status)) ::_exit(124);
                continue;
            }
            ::poll(events, 2, -1);
            if (events[0].revents != 0) {
                signalfd_siginfo info{};
                ::read(events[0].fd, &info, sizeof info);
            }
            if (events[1].revents != 0) {
                char command = 0;
                if (::read(commands, &command, 1) != 1) ::_exit(125);
                if (command == 'f') {
                    ::tcsetpgrp(slave_, job);
                    ::kill(-job, SIGCONT);
                }
            }
        }
    }

    // The process the shell forked for kelvora, waiting for it to appear.
    static pid_t child_of(pid_t parent) {
        const auto deadline = Clock::now() + START_LIMIT;
        while (Clock::now() < deadline) {
            std::ifstream children("/proc/" + std::to_string(parent) + "/task/" +
                                   std::to_string(parent) + "/children");
            pid_t child = 0;
            if (children >> child) return child;
            std::this_thread::sleep_for(5ms);
        }
        throw std::runtime_error("the shell started no kelvora");
    }

    // Reads the terminal until text appears in what it shows.
    bool wait_for_output(const std::string& text) {
        const auto deadline = Clock::now() + START_LIMIT;
        while (terminal_text().find(text) == std::string::npos) {
            if (Clock::now() > deadline || !still_running()) return false;
            drain(20);
        }
        return true;
    }

    void type(const std::string& keys) { ::write(master_, keys.data(), keys.size()); }

    // Started as a job: waits until it reports `what` ('T' stopped, 'C'
    // continued); false if it did not in time.
    bool wait_for_job(char what) {
        const auto deadline = Clock::now() + END_LIMIT;
        while (Clock::now() < deadline && still_running()) {
            char got = 0;
            while (::read(jobs_, &got, 1) == 1) {
                if (got == what) return true;
            }
            drain(20);
        }
        return false;
    }
    void signal(int signal_number) { ::kill(kelvora_pid_, signal_number); }

    // Started as a job: what a shell's fg does.
    void fg() { ::write(commands_, "f", 1); }

    // Whether kelvora's own process (not its shell's) is stopped, waiting up
    // to `limit` for it to be as wanted.
    bool kelvora_stopped(bool wanted, std::chrono::milliseconds limit = 5000ms) {
        const auto deadline = Clock::now() + limit;
        while ((process_state(kelvora_pid_) == 'T') != wanted && Clock::now() < deadline) drain(5);
        return process_state(kelvora_pid_) == 'T';
    }

    // What kelvora's stderr is now (a file held back shows as "(deleted)").
    std::string stderr_target() const {
        std::error_code error;
        return std::filesystem::read_symlink("/proc/" + std::to_string(kelvora_pid_) + "/fd/2",
                                             error)
            .string();
    }

    bool still_running() {
        if (ended_) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) record_end(status);
        return !ended_;
    }

    // Waits for the end; false if it did not come in time.
    bool wait_for_end(std::chrono::milliseconds limit = END_LIMIT) {
        const auto deadline = Clock::now() + limit;
        while (still_running()) {
            if (Clock::now() > deadline) return false;
            drain(20);
        }
        drain(50);
        return true;
    }

    // Exit status, or 1000 + the signal that killed it.
    int exit_status() const { return exit_status_; }
    // What reached the terminal, without the carriage returns that the
    // terminal adds and the program's CR LF line ends bring.
    std::string terminal_text() const { return without_carriage_returns(output_); }
    const std::string& error_output() const { return error_output_; }
    // What the text screen shows at the end: the output after the last clear.
    std::string last_text_screen() const {
        const size_t clear = output_.rfind(CLEAR_SCREEN);
        const size_t from = clear == std::string::npos ? 0 : clear + CLEAR_SCREEN.size();
        return without_carriage_returns(output_.substr(from));
    }
    bool terminal_settings_restored() const {
        termios after{};
        ::tcgetattr(slave_, &after);
        return same_settings(settings_before_, after);
    }
    // Waits until the terminal is raw (the prompt sets it once its text is
    // out); false if it did not become so in time.
    bool wait_for_raw_terminal() {
        const auto deadline = Clock::now() + START_LIMIT;
        while (!terminal_raw()) {
            if (Clock::now() > deadline || !still_running()) return false;
            drain(5);
        }
        return true;
    }
    // Whether the terminal is raw as the prompt sets it: no echo, no lines.
    bool terminal_raw() const {
        termios now{};
        ::tcgetattr(slave_, &now);
        return (now.c_lflag & (ECHO | ICANON)) == 0;
    }

  private:
    void record_end(int status) {
        ended_ = true;
        exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    }

    void drain(int wait_ms) {
        pollfd fds[2] = {{master_, POLLIN, 0}, {errors_, POLLIN, 0}};
        ::poll(fds, 2, wait_ms);
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(master_, buffer, sizeof buffer)) > 0)
            output_.append(buffer, static_cast<size_t>(got));
        while ((got = ::read(errors_, buffer, sizeof buffer)) > 0)
            error_output_.append(buffer, static_cast<size_t>(got));
    }

    int master_ = -1;
    int slave_ = -1;
    int errors_ = -1;
    int jobs_ = -1;
    int commands_ = -1;
    pid_t pid_ = -1;
    pid_t kelvora_pid_ = -1;
    bool ended_ = false;
    int exit_status_ = -1;
    termios settings_before_{};
    std::string output_;
    std::string error_output_;
};

// A virtual X display of the test's own, or none where Xvfb cannot start.
class VirtualDisplay {
  public:
    VirtualDisplay() {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, STDERR_FILENO);
            const std::string fd = std::to_string(ready[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                     "-nolisten", "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        char number[16] = {};
        const ssize_t got = ::read(ready[0], number, sizeof number - 1);
        ::close(ready[0]);
        if (got > 0)
            name_ = ":" + std::string(number, static_cast<size_t>(got) - (number[got - 1] == '\n'));
        if (!name_.empty()) connection_ = XOpenDisplay(name_.c_str());
    }
    ~VirtualDisplay() {
        if (connection_) XCloseDisplay(connection_);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return connection_ != nullptr; }
    const std::string& name() const { return name_; }
    Display* connection() const { return connection_; }

    // The top-level window titled `title`, waiting for it to appear; 0 if
    // it did not.
    Window find_window(const char* title) const {
        const auto deadline = Clock::now() + START_LIMIT;
        while (Clock::now() < deadline) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            Window found = 0;
            if (XQueryTree(connection_, DefaultRootWindow(connection_), &root, &parent, &children,
                           &count)) {
                for (unsigned int i = 0; i < count && !found; ++i) {
                    char* name = nullptr;
                    if (XFetchName(connection_, children[i], &name) && name) {
                        if (std::strcmp(name, title) == 0) found = children[i];
                        XFree(name);
                    }
                }
                if (children) XFree(children);
            }
            if (found) return found;
            std::this_thread::sleep_for(50ms);
        }
        return 0;
    }

  private:
    pid_t pid_ = -1;
    std::string name_;
    Display* connection_ = nullptr;
};

class WaysOut : public ::testing::Test {
  protected:
    void write_module() const {
        testing_host::ModuleBuilder module;
        module.song({0}, 1).sample(1, testing_host::words(100));
        module.write(directory);
    }

    // Checks that the folder is as it was before the run.
    void expect_folder_untouched(const Listing& before) const {
        EXPECT_EQ(list(directory.path()), before);
    }

    testing_host::ScratchDirectory directory;
};

TEST_F(WaysOut, StopSignalsAtThePromptAndDuringTheRun) {
    struct Case {
        const char* name;
        int signal_number;
        bool during_the_run;
        int exit_status;
    };
    const Case cases[] = {
        {"SIGINT at the prompt", SIGINT, false, 130},
        {"SIGTERM at the prompt", SIGTERM, false, 143},
        {"SIGQUIT at the prompt", SIGQUIT, false, 131},
        {"SIGHUP at the prompt", SIGHUP, false, 129},
        {"SIGINT during the run", SIGINT, true, 130},
        {"SIGTERM during the run", SIGTERM, true, 143},
        {"SIGQUIT during the run", SIGQUIT, true, 131},
        {"SIGHUP during the run", SIGHUP, true, 129},
    };
    write_module();
    directory.write_file("KELVORA.DAT", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Listing before = list(directory.path());
        Kelvora kelvora(directory.path());
        ASSERT_TRUE(kelvora.wait_for_output(PROMPT_END)) << kelvora.terminal_text();
        if (c.during_the_run) {
            kelvora.type("5");
            std::this_thread::sleep_for(INTO_THE_RUN);
            ASSERT_TRUE(kelvora.still_running()) << kelvora.terminal_text();
        }
        kelvora.signal(c.signal_number);
        ASSERT_TRUE(kelvora.wait_for_end());
        EXPECT_EQ(kelvora.exit_status(), c.exit_status);
        EXPECT_EQ(kelvora.error_output(), "");
        EXPECT_TRUE(kelvora.terminal_settings_restored());
        expect_folder_untouched(before);
    }
}

// Ctrl-Z and Ctrl-\ typed on the terminal, as a user would, with kelvora the
// job itself and with kelvora forked by a `sh -c` that is the job (both stop
// at once, and the shell takes the terminal back while kelvora's handler may
// still be putting the settings back). A race shows as one failed round of
// several.
TEST_F(WaysOut, CtrlZStopsWithTheTerminalAsFoundAndFgTakesRawModeBack) {
    struct Case {
        const char* name;
        bool under_a_shell_that_does_not_exec;
    };
    const Case cases[] = {
        {"the job itself", false},
        {"under sh -c, not exec'd", true},
    };
    constexpr int ROUNDS = 8;
    write_module();
    directory.write_file("KELVORA.DAT", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Kelvora kelvora(directory.path(), Start{.input_from_terminal = true,
                                                .errors_to_terminal = false,
                                                .x_display = {},
                                                .as_a_job = true,
                                                .under_a_shell_that_does_not_exec =
                                                    c.under_a_shell_that_does_not_exec,
                                                .pulse_server = {}});
        ASSERT_TRUE(kelvora.wait_for_output(PROMPT_END)) << kelvora.terminal_text();
        kelvora.type("5");
        std::this_thread::sleep_for(INTO_THE_RUN);
        ASSERT_TRUE(kelvora.terminal_raw());
        for (int round = 0; round < ROUNDS; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            kelvora.type("\x1a");  // Ctrl-Z
            ASSERT_TRUE(kelvora.wait_for_job('T')) << kelvora.terminal_text();
            ASSERT_TRUE(kelvora.kelvora_stopped(true));
            EXPECT_TRUE(kelvora.terminal_settings_restored());
            kelvora.fg();
            ASSERT_TRUE(kelvora.wait_for_job('C'));
            ASSERT_FALSE(kelvora.kelvora_stopped(false));
            std::this_thread::sleep_for(300ms);
            ASSERT_FALSE(kelvora.kelvora_stopped(false, 0ms)) << "stopped again after fg";
            EXPECT_TRUE(kelvora.terminal_raw());
        }
        if (c.under_a_shell_that_does_not_exec) {
            kelvora.signal(SIGQUIT);  // the shell has no say in it
        } else {
            kelvora.type("\x1c");  // Ctrl-\: SIGQUIT
        }
        ASSERT_TRUE(kelvora.wait_for_end());
        EXPECT_EQ(kelvora.exit_status(), 131);
        EXPECT_EQ(kelvora.error_output(), "");
        EXPECT_TRUE(kelvora.terminal_settings_restored());
    }
}

// The signals of a crash, sent with kill() (the handler is the one a real
// fault reaches): the terminal as found, and the end by the same signal, or
// by the address sanitizer's own handler where it takes the signal.
TEST_F(WaysOut, FatalSignalsPutTheTerminalBackAndEndByTheSameSignal) {
    struct Case {
        const char* name;
        int signal_number;
        bool during_the_run;
        bool sanitizer_reports;
    };
    const Case cases[] = {
        {"SIGABRT at the prompt", SIGABRT, false, false},
        {"SIGSEGV at the prompt", SIGSEGV, false, true},
        {"SIGBUS at the prompt", SIGBUS, false, true},
        {"SIGFPE at the prompt", SIGFPE, false, true},
        {"SIGILL at the prompt", SIGILL, false, false},
        {"SIGPIPE at the prompt", SIGPIPE, false, false},
        {"SIGSEGV during the run", SIGSEGV, true, true},
        {"SIGPIPE during the run", SIGPIPE, true, false},
    };
    write_module();
    directory.write_file("KELVORA.DAT", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Kelvora kelvora(directory.path());
        ASSERT_TRUE(kelvora.wait_for_output(PROMPT_END)) << kelvora.terminal_text();
        if (c.during_the_run) {
            kelvora.type("5");
            std::this_thread::sleep_for(INTO_THE_RUN);
            ASSERT_TRUE(kelvora.still_running()) << kelvora.terminal_text();
        }
        ASSERT_TRUE(kelvora.wait_for_raw_terminal());
        kelvora.signal(c.signal_number);
        ASSERT_TRUE(kelvora.wait_for_end());
        if (ADDRESS_SANITIZER && c.sanitizer_reports) {
            EXPECT_NE(kelvora.error_output().find("AddressSanitizer"), std::string::npos);
        } else {
            EXPECT_EQ(kelvora.exit_status(), 1000 + c.signal_number);
            EXPECT_EQ(kelvora.error_output(), "");
        }
        EXPECT_TRUE(kelvora.terminal_settings_restored());
    }
}

// The signal sent the moment the prompt is out lands as the prompt starts
// to wait for a key; it ends the run at once all the same, without a key.
TEST_F(WaysOut, AStopSignalAsThePromptStartsWaitingEndsTheRunAtOnce) {
    constexpr int TRIES = 10;
    for (int i = 0; i < TRIES; ++i) {
        SCOPED_TRACE("try " + std::to_string(i));
        Kelvora kelvora(directory.path());
        ASSERT_TRUE(kelvora.wait_for_output(PROMPT_END)) << kelvora.terminal_text();
        kelvora.signal(SIGTERM);
        ASSERT_TRUE(kelvora.wait_for_end(2s)) << "waited for a key";
        EXPECT_EQ(kelvora.exit_status(), 143);
        EXPECT_TRUE(kelvora.terminal_settings_restored());
    }
}

// A sound server that takes the connection and never answers keeps the
// probe waiting with stderr held back. A crash then still puts the terminal
// back, and what the address sanitizer reports reaches the real stderr.
TEST_F(WaysOut, AFatalSignalWhileStderrIsHeldStillRestoresAndReports) {
    struct Case {
        const char* name;
        int signal_number;
        bool sanitizer_reports;
    };
    const Case cases[] = {
        {"SIGABRT", SIGABRT, false},
        {"SIGSEGV", SIGSEGV, true},
    };
    const std::string socket_path = (directory.path() / "silent-server").string();
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socket_path.c_str());
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(server, 8), 0);  // connections wait, unanswered
    write_module();
    directory.write_file("KELVORA.DAT", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Kelvora kelvora(directory.path(), Start{.input_from_terminal = true,
                                                .errors_to_terminal = false,
                                                .x_display = {},
                                                .as_a_job = false,
                                                .under_a_shell_that_does_not_exec = false,
                                                .pulse_server = socket_path});
        ASSERT_TRUE(kelvora.wait_for_output(PROMPT_END)) << kelvora.terminal_text();
        kelvora.type("5");
        const auto deadline = Clock::now() + START_LIMIT;
        while (kelvora.stderr_target().find("(deleted)") == std::string::npos &&
               Clock::now() < deadline && kelvora.still_running()) {
            std::this_thread::sleep_for(20ms);
        }
        if (kelvora.stderr_target().find("(deleted)") == std::string::npos) {
            ::close(server);
            GTEST_SKIP() << "no PulseAudio client library to probe with: "
                         << kelvora.error_output();
        }
        kelvora.signal(c.signal_number);
        ASSERT_TRUE(kelvora.wait_for_end());
        if (ADDRESS_SANITIZER && c.sanitizer_reports) {
            EXPECT_NE(kelvora.error_output().find("AddressSanitizer"), std::string::npos);
        } else {
            EXPECT_EQ(kelvora.exit_status(), 1000 + c.signal_number);
        }
        EXPECT_TRUE(kelvora.terminal_settings_restored());
    }
    ::close(server);
}

TEST_F(WaysOut, EndOfInputAtThePromptEndsWithStatusOneAndOneLine) {
    const Listing before = list(directory.path());
    Kelvora kelvora(directory.path(), Start{.input_from_terminal = false,
                                            .errors_to_terminal = false,
                                            .x_display = {},
                                            .as_a_job = false,
                                            .under_a_shell_that_does_not_exec = false,
                                            .pulse_server = {}});
    ASSERT_TRUE(kelvora.wait_for_end());
    EXPECT_EQ(kelvora.exit_status(), 1);
    EXPECT_EQ(kelvora.error_output(), END_OF_INPUT);
    EXPECT_NE(kelvora.terminal_text().find(PROMPT_END), std::string::npos);
    EXPECT_TRUE(kelvora.terminal_settings_restored());
    expect_folder_untouched(before);
}

// What another X client can do to the window: destroy it (xdotool
// windowclose) or cut kelvora's connection to the display (xdotool
// windowkill).
TEST_F(WaysOut, AWindowDestroyedOrAConnectionLostEndsTheRunWithTheTerminalAsFound) {
    struct Case {
        const char* name;
        bool kill_the_client;
        std::string message;
    };
    const Case cases[] = {
        {"window destroyed", false, "kelvora: the window was destroyed\n"},
        {"connection lost", true, "kelvora: the connection to the display was lost\n"},
    };
    write_module();
    directory.write_file("KELVORA.DAT", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualDisplay display;
        if (!display.started()) GTEST_SKIP() << "Xvfb cannot start here";
        Kelvora kelvora(directory.path(), Start{.input_from_terminal = true,
                                                .errors_to_terminal = false,
                                                .x_display = display.name(),
                                                .as_a_job = false,
                                                .under_a_shell_that_does_not_exec = false,
                                                .pulse_server = {}});
        ASSERT_TRUE(kelvora.wait_for_output(PROMPT_END)) << kelvora.terminal_text();
        kelvora.type("5");
        const Window window = display.find_window("KELVORA");
        ASSERT_NE(window, 0u);
        std::this_thread::sleep_for(1s);
        if (c.kill_the_client) {
            XKillClient(display.connection(), window);
        } else {
            XDestroyWindow(display.connection(), window);
        }
        XSync(display.connection(), False);
        ASSERT_TRUE(kelvora.wait_for_end());
        EXPECT_EQ(kelvora.exit_status(), 1);
        EXPECT_EQ(kelvora.error_output(), c.message);
        EXPECT_TRUE(kelvora.terminal_settings_restored());
    }
}

// The prompt leaves the cursor after its "?"; a message on the same terminal
// starts on the next line.
TEST_F(WaysOut, AMessageOnTheTerminalStartsOnALineOfItsOwn) {
    Kelvora kelvora(directory.path(), Start{.input_from_terminal = false,
                                            .errors_to_terminal = true,
                                            .x_display = {},
                                            .as_a_job = false,
                                            .under_a_shell_that_does_not_exec = false,
                                            .pulse_server = {}});
    ASSERT_TRUE(kelvora.wait_for_end());
    EXPECT_EQ(kelvora.exit_status(), 1);
    EXPECT_NE(kelvora.terminal_text().find(PROMPT_END + "\n" + END_OF_INPUT), std::string::npos)
        << kelvora.terminal_text();
}

TEST_F(WaysOut, MissingFilesEndThroughDosWithTheirMessages) {
    struct Case {
        const char* name;
        bool module;
        bool data_file_is_a_folder;
        std::string screen;
    };
    const Case cases[] = {
        {"missing module", false, false, PLAYER_ERROR},
        {"missing data file", true, false, OPEN_ERROR_CODE_2},
        {"data file that is a folder", true, true, OPEN_ERROR_CODE_5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(directory.path() / "KELVORA.MOD");
        std::filesystem::remove_all(directory.path() / "KELVORA.DAT");
        if (c.module) write_module();
        if (c.data_file_is_a_folder)
            std::filesystem::create_directory(directory.path() / "KELVORA.DAT");
        const Listing before = list(directory.path());
        Kelvora kelvora(directory.path());
        ASSERT_TRUE(kelvora.wait_for_output(PROMPT_END)) << kelvora.terminal_text();
        kelvora.type("5");
        ASSERT_TRUE(kelvora.wait_for_end());
        EXPECT_EQ(kelvora.exit_status(), 0);
        EXPECT_EQ(kelvora.last_text_screen(), c.screen);
        EXPECT_EQ(kelvora.error_output(), "");
        EXPECT_TRUE(kelvora.terminal_settings_restored());
        expect_folder_untouched(before);
    }
}

}  // namespace
