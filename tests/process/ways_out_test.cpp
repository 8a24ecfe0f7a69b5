// The program as a process on a terminal: every way out of a run ends with its
// message and exit status, puts the terminal back as it was and leaves the
// current directory as it found it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "support/module_builder.h"
#include "support/scratch_directory.h"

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

// kelvora started in a scratch folder on a fresh pseudo-terminal, with SDL's
// invisible video and audio drivers; stderr goes to a pipe of its own.
class Kelvora {
  public:
    explicit Kelvora(const std::filesystem::path& folder, bool input_from_terminal = true) {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
            throw std::runtime_error("openpty");
        ::tcgetattr(slave_, &settings_before_);
        int error_pipe[2];
        if (::pipe(error_pipe) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            ::ioctl(slave_, TIOCSCTTY, 0);
            const int input = input_from_terminal ? slave_ : ::open("/dev/null", O_RDONLY);
            ::dup2(input, STDIN_FILENO);
            ::dup2(slave_, STDOUT_FILENO);
            ::dup2(error_pipe[1], STDERR_FILENO);
            ::close(master_);
            ::close(error_pipe[0]);
            if (::chdir(folder.c_str()) != 0) ::_exit(126);
            ::setenv("SDL_VIDEODRIVER", "dummy", 1);
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
            ::execl(KELVORA_BINARY, "kelvora", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(error_pipe[1]);
        errors_ = error_pipe[0];
        ::fcntl(master_, F_SETFL, O_NONBLOCK);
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
    void signal(int signal_number) { ::kill(pid_, signal_number); }

    bool still_running() {
        if (ended_) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) record_end(status);
        return !ended_;
    }

    // Waits for the end; false if it did not come in time.
    bool wait_for_end() {
        const auto deadline = Clock::now() + END_LIMIT;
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
    pid_t pid_ = -1;
    bool ended_ = false;
    int exit_status_ = -1;
    termios settings_before_{};
    std::string output_;
    std::string error_output_;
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
        {"SIGINT during the run", SIGINT, true, 130},
        {"SIGTERM during the run", SIGTERM, true, 143},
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

TEST_F(WaysOut, EndOfInputAtThePromptEndsWithStatusOneAndOneLine) {
    const Listing before = list(directory.path());
    Kelvora kelvora(directory.path(), false);
    ASSERT_TRUE(kelvora.wait_for_end());
    EXPECT_EQ(kelvora.exit_status(), 1);
    EXPECT_EQ(kelvora.error_output(), END_OF_INPUT);
    EXPECT_NE(kelvora.terminal_text().find(PROMPT_END), std::string::npos);
    EXPECT_TRUE(kelvora.terminal_settings_restored());
    expect_folder_untouched(before);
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
