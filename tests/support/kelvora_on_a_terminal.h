// The built program as a process: kelvora started in a folder on a fresh
// pseudo-terminal (80 x 25), read from and typed to as a user's terminal, with
// its stderr on a pipe of its own unless told otherwise.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace testing_host {

std::string without_carriage_returns(std::string text);

// A process's state letter from /proc ('T' stopped), or 0 if it is gone.
char process_state(pid_t pid);

// How kelvora is started.
struct KelvoraStart {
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
    // A PulseAudio server socket to play through instead of SDL's invisible
    // sound driver.
    std::string pulse_server;
    // Runs in the child just before kelvora starts, after the settings above:
    // for more of the environment.
    std::function<void()> last_setup;
};

// kelvora started in `folder` with SDL's invisible audio driver and, unless
// told of an X display, its invisible video driver.
class Kelvora {
  public:
    static constexpr std::chrono::milliseconds START_LIMIT{20'000};
    static constexpr std::chrono::milliseconds END_LIMIT{20'000};

    explicit Kelvora(const std::filesystem::path& folder, const KelvoraStart& start = {});
    ~Kelvora();
    Kelvora(const Kelvora&) = delete;
    Kelvora& operator=(const Kelvora&) = delete;

    // Reads on until `text` is on the terminal; false if it was not within
    // `limit` or the run ended first.
    bool wait_for_output(const std::string& text, std::chrono::milliseconds limit = START_LIMIT);
    // The same for the stderr pipe.
    bool wait_for_error_output(const std::string& text, std::chrono::milliseconds limit);
    // Reads on for `time`; false if the run ended meanwhile.
    bool keeps_running_for(std::chrono::milliseconds time);

    void type(const std::string& keys);
    void signal(int signal_number);

    // Started as a job: waits until it reports `what` ('T' stopped, 'C'
    // continued); false if it did not in time.
    bool wait_for_job(char what);
    // Started as a job: what a shell's fg does.
    void fg();
    // Whether kelvora's own process (not its shell's) is stopped, waiting up
    // to `limit` for it to be as wanted.
    bool kelvora_stopped(bool wanted, std::chrono::milliseconds limit = std::chrono::seconds(5));

    // What kelvora's stderr is now (a file held back shows as "(deleted)").
    std::string stderr_target() const;

    bool still_running();
    // Waits for the end; false if it did not come in time.
    bool wait_for_end(std::chrono::milliseconds limit = END_LIMIT);

    // Exit status, or 1000 + the signal that killed it.
    int exit_status() const { return exit_status_; }
    // What reached the terminal, without the carriage returns that the
    // terminal adds and the program's CR LF line ends bring.
    std::string terminal_text() const { return without_carriage_returns(output_); }
    const std::string& error_output() const { return error_output_; }
    // What the text screen shows at the end: the output after the last clear.
    std::string last_text_screen() const;
    bool terminal_settings_restored() const;
    // Waits until the terminal is raw (the prompt sets it once its text is
    // out); false if it did not become so in time.
    bool wait_for_raw_terminal();
    // Whether the terminal is raw as the prompt sets it: no echo, no lines.
    bool terminal_raw() const;

  private:
    void run_as_a_job(int report, int commands);
    void record_end(int status);
    void drain(int wait_ms);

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

}  // namespace testing_host
