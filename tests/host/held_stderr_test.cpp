#include "host/held_stderr.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "host/stop_signals.h"
#include "host/user_messages.h"
#include "support/address_sanitizer.h"
#include "support/child_process.h"

namespace {

using testing_host::ADDRESS_SANITIZER;
using Ending = testing_host::ChildEnding;

// Runs `body` in a child whose stderr is a pipe, with the stop signal
// handlers installed as the program installs them.
Ending run_in_child(const std::function<void()>& body) {
    return testing_host::run_in_child([&body] {
        host::install_stop_signal_handlers();
        body();
    });
}

void library_noise() { std::fputs("a library's noise\n", stderr); }

TEST(HeldStderr, OnlyTheLibrarysNoiseIsHeldBack) {
    struct Case {
        const char* name;
        host::HeldText what;
        bool started;
        std::string reaching_stderr;
    };
    const Case cases[] = {
        {"dropped, started", host::HeldText::drop, true, "kelvora: own line\n"},
        {"dropped, failed", host::HeldText::drop, false, "kelvora: own line\n"},
        {"passed on, started", host::HeldText::pass_on_success, true,
         "kelvora: own line\na library's noise\n"},
        {"passed on, failed", host::HeldText::pass_on_success, false, "kelvora: own line\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ending ending = run_in_child([&c] {
            const bool result = host::with_held_stderr(c.what, [&c] {
                library_noise();
                host::tell_user("kelvora: own line");
                return c.started;
            });
            if (result != c.started) ::_exit(3);
        });
        EXPECT_TRUE(WIFEXITED(ending.status) && WEXITSTATUS(ending.status) == 0);
        EXPECT_EQ(ending.stderr, c.reaching_stderr);
    }
}

TEST(HeldStderr, StderrIsTheRealOneAgainAfterTheHold) {
    const Ending ending = run_in_child([] {
        host::with_held_stderr(host::HeldText::drop, [] {
            library_noise();
            return true;
        });
        std::fputs("after\n", stderr);
        host::tell_user("kelvora: after");
    });
    EXPECT_EQ(ending.stderr, "after\nkelvora: after\n");
}

// Crash text written while stderr is held (here abort's caller's own words,
// then the abort) reaches the real stderr before the process ends by the
// same signal.
TEST(HeldStderr, AFatalSignalDuringTheHoldPutsTheHeldTextOut) {
    struct Case {
        const char* name;
        int signal_number;
        std::function<void()> crash;
    };
    const Case cases[] = {
        {"abort", SIGABRT, [] { std::abort(); }},
        {"SIGSEGV sent", SIGSEGV, [] { std::raise(SIGSEGV); }},
        {"SIGPIPE sent", SIGPIPE, [] { std::raise(SIGPIPE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ending ending = run_in_child([&c] {
            host::with_held_stderr(host::HeldText::drop, [&c] {
                library_noise();
                std::fputs("the crash's own words\n", stderr);
                c.crash();
                return true;
            });
        });
        EXPECT_NE(ending.stderr.find("a library's noise\nthe crash's own words\n"),
                  std::string::npos)
            << ending.stderr;
        if (ADDRESS_SANITIZER && c.signal_number == SIGSEGV) {
            // The sanitizer's handler takes it from there, and reports.
            EXPECT_NE(ending.stderr.find("AddressSanitizer"), std::string::npos);
        } else {
            EXPECT_TRUE(WIFSIGNALED(ending.status) && WTERMSIG(ending.status) == c.signal_number)
                << ending.status;
        }
    }
}

// A sanitizer's report during the hold goes to the real stderr: its runtime
// ends the process without a signal, so nothing else could put it out.
TEST(HeldStderr, ASanitizerReportDuringTheHoldReachesTheRealStderr) {
    if (!ADDRESS_SANITIZER) GTEST_SKIP() << "built without the address sanitizer";
    const Ending ending = run_in_child([] {
        host::with_held_stderr(host::HeldText::drop, [] {
            volatile char* block = static_cast<volatile char*>(std::malloc(8));
            block[8] = 1;  // one past the end
            std::free(const_cast<char*>(block));
            return true;
        });
    });
    EXPECT_NE(ending.stderr.find("AddressSanitizer: heap-buffer-overflow"), std::string::npos)
        << ending.stderr;
}

}  // namespace
