// The program as a process on a terminal, its window on a Wayland compositor
// of the test's own: losing the compositor ends the run with status 1 and its
// line, whether the window was open or not yet, and puts the terminal back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "support/module_builder.h"
#include "support/scratch_directory.h"
#include "support/virtual_screens.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto START_LIMIT = 20s;
constexpr auto END_LIMIT = 10s;
const std::string PROMPT_END = "5: 250h\n\n?";
const std::string COMPOSITOR_LOST = "kelvora: the connection to the compositor was lost\n";

// kelvora started in a folder on a fresh pseudo-terminal, with SDL's Wayland
// video driver on `compositor` (and no X display) and its invisible audio
// driver; stderr goes to a pipe of its own.
class KelvoraOnWayland {
  public:
    KelvoraOnWayland(const std::filesystem::path& folder,
                     const testing_host::NestedCompositor& compositor) {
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
            ::dup2(slave_, STDIN_FILENO);
            ::dup2(slave_, STDOUT_FILENO);
            ::dup2(error_pipe[1], STDERR_FILENO);
            ::close(master_);
            ::close(error_pipe[0]);
            if (::chdir(folder.c_str()) != 0) ::_exit(126);
            compositor.make_sdl_use_it();
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
            // In the sanitizer build: SDL's Wayland driver, the decoration
            // library and the GL driver keep allocations to the end, and the
            // last two are unloaded before the leak report could name them.
            const char* options = ::getenv("ASAN_OPTIONS");
            const std::string without_leaks =
                std::string(options ? options : "") + ":detect_leaks=0";
            ::setenv("ASAN_OPTIONS", without_leaks.c_str(), 1);
            ::execl(KELVORA_BINARY, "kelvora", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(error_pipe[1]);
        errors_ = error_pipe[0];
        ::fcntl(master_, F_SETFL, O_NONBLOCK);
        ::fcntl(errors_, F_SETFL, O_NONBLOCK);
    }

    ~KelvoraOnWayland() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(master_);
        ::close(slave_);
        ::close(errors_);
    }

    bool wait_for_output(const std::string& text) {
        const auto deadline = Clock::now() + START_LIMIT;
        while (output().find(text) == std::string::npos) {
            if (Clock::now() > deadline || !still_running()) return false;
            drain(20);
        }
        return true;
    }

    void type(const std::string& keys) { ::write(master_, keys.data(), keys.size()); }

    bool still_running() {
        if (ended_) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            ended_ = true;
            exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        }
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
    const std::string& error_output() const { return error_output_; }
    // What reached the terminal, without the carriage returns that the
    // terminal adds.
    std::string output() const {
        std::string text = output_;
        std::erase(text, '\r');
        return text;
    }
    bool terminal_settings_restored() const {
        termios after{};
        ::tcgetattr(slave_, &after);
        return settings_before_.c_iflag == after.c_iflag &&
               settings_before_.c_oflag == after.c_oflag &&
               settings_before_.c_cflag == after.c_cflag &&
               settings_before_.c_lflag == after.c_lflag &&
               std::memcmp(settings_before_.c_cc, after.c_cc, sizeof after.c_cc) == 0;
    }

  private:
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

TEST(WaylandWaysOut, ALostCompositorEndsTheRunWithStatusOneItsLineAndTheTerminalAsFound) {
    struct Case {
        const char* name;
        bool window_open;  // else lost at the prompt, answered after
    };
    const Case cases[] = {
        {"during the run", true},
        {"at the prompt", false},
    };
    testing_host::ScratchDirectory directory;
    testing_host::ModuleBuilder module;
    module.song({0}, 1).sample(1, testing_host::words(100));
    module.write(directory);
    directory.write_file("KELVORA.DAT", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_host::NestedCompositor compositor;
        if (!compositor.started()) GTEST_SKIP() << compositor.failure();
        KelvoraOnWayland kelvora(directory.path(), compositor);
        ASSERT_TRUE(kelvora.wait_for_output(PROMPT_END)) << kelvora.output();
        if (c.window_open) {
            kelvora.type("5");
            std::this_thread::sleep_for(2s);
            ASSERT_TRUE(kelvora.still_running()) << kelvora.error_output();
            compositor.kill_compositor();
        } else {
            compositor.kill_compositor();
            std::this_thread::sleep_for(500ms);
            kelvora.type("5");
        }
        ASSERT_TRUE(kelvora.wait_for_end());
        EXPECT_EQ(kelvora.exit_status(), 1);
        EXPECT_EQ(kelvora.error_output(), COMPOSITOR_LOST);
        EXPECT_TRUE(kelvora.terminal_settings_restored());
    }
}

}  // namespace
