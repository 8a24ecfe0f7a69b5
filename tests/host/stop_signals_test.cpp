#include "host/stop_signals.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "host/terminal_modes.h"
#include "support/address_sanitizer.h"
#include "support/child_process.h"
#include "support/terminal_settings.h"

namespace {

using testing_host::ADDRESS_SANITIZER;

struct Ending : testing_host::ChildEnding {
    bool terminal_restored = false;
};

// Runs `crash` in a child that has a pseudo-terminal of its own in raw mode
// (set as the console sets it) and the program's handlers; stderr is a pipe.
Ending crash_in_raw_terminal(const std::function<void()>& crash) {
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty");
    termios found{};
    ::tcgetattr(slave, &found);
    Ending ending{testing_host::run_in_child([&] {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        host::install_stop_signal_handlers();
        termios raw = found;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
        if (!host::enter_raw_terminal(slave, found, raw)) ::_exit(2);
        crash();
    })};
    termios after{};
    ::tcgetattr(slave, &after);
    ending.terminal_restored = testing_host::same_settings(found, after);
    ::close(master);
    ::close(slave);
    return ending;
}

// Faults the program itself could make, not signals sent to it: the handler
// returns and the fault, happening again, ends the process.
TEST(FatalSignals, AFaultPutsTheTerminalBackAndEndsByTheSameSignal) {
    struct Case {
        const char* name;
        int signal_number;
        bool sanitizer_reports;  // the address sanitizer takes it over
        std::function<void()> crash;
    };
    const Case cases[] = {
        {"store to an unmapped page", SIGSEGV, true,
         [] {
             volatile uintptr_t unmapped = 64;
             *reinterpret_cast<volatile int*>(unmapped) = 1;
         }},
        {"trap instruction", SIGILL, false, [] { __builtin_trap(); }},
        {"abort", SIGABRT, false, [] { std::abort(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ending ending = crash_in_raw_terminal(c.crash);
        EXPECT_TRUE(ending.terminal_restored);
        if (ADDRESS_SANITIZER && c.sanitizer_reports) {
            EXPECT_NE(ending.stderr.find("AddressSanitizer"), std::string::npos) << ending.stderr;
        } else {
            EXPECT_TRUE(WIFSIGNALED(ending.status) && WTERMSIG(ending.status) == c.signal_number)
                << ending.status << " " << ending.stderr;
        }
    }
}

// A fault on a thread other than the main one is handled there.
TEST(FatalSignals, AFaultOnAnotherThreadPutsTheTerminalBackToo) {
    const Ending ending = crash_in_raw_terminal([] {
        pthread_t thread{};
        pthread_create(
            &thread, nullptr,
            [](void*) -> void* {
                __builtin_trap();
                return nullptr;
            },
            nullptr);
        pthread_join(thread, nullptr);
    });
    EXPECT_TRUE(ending.terminal_restored);
    EXPECT_TRUE(WIFSIGNALED(ending.status) && WTERMSIG(ending.status) == SIGILL) << ending.status;
}

// The ending signals act on the main thread only: one sent to another thread
// is passed on to the main one, which notes it.
TEST(StopSignals, ASignalLandingOnAnotherThreadIsNotedByTheMainOne) {
    host::install_stop_signal_handlers();
    pthread_t thread{};
    pthread_create(
        &thread, nullptr,
        [](void*) -> void* {
            pthread_kill(pthread_self(), SIGTERM);
            return nullptr;
        },
        nullptr);
    pthread_join(thread, nullptr);
    for (int i = 0; i < 1000 && host::pending_stop_signal() == 0; ++i) ::usleep(1000);
    EXPECT_EQ(host::pending_stop_signal(), SIGTERM);
    char wake = 0;
    EXPECT_EQ(::read(host::stop_signal_wake_fd(), &wake, 1), 1);
}

// A thread started inside the guard never takes SIGTSTP or SIGCONT; the
// thread that started it has its mask back afterwards.
TEST(StopSignals, ThreadsStartedInsideTheGuardBlockTheJobControlSignals) {
    sigset_t thread_mask;
    sigemptyset(&thread_mask);
    {
        const host::JobSignalsKeptFromNewThreads guard;
        pthread_t thread{};
        pthread_create(
            &thread, nullptr,
            [](void* mask) -> void* {
                pthread_sigmask(SIG_BLOCK, nullptr, static_cast<sigset_t*>(mask));
                return nullptr;
            },
            &thread_mask);
        pthread_join(thread, nullptr);
    }
    EXPECT_EQ(sigismember(&thread_mask, SIGTSTP), 1);
    EXPECT_EQ(sigismember(&thread_mask, SIGCONT), 1);
    sigset_t own_mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &own_mask);
    EXPECT_EQ(sigismember(&own_mask, SIGTSTP), 0);
    EXPECT_EQ(sigismember(&own_mask, SIGCONT), 0);
}

}  // namespace
