// The program as a process on a terminal: every way out of a run ends with its
// message and exit status, puts the terminal back as it was and leaves the
// current directory as it found it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "support/address_sanitizer.h"
#include "support/kelvora_on_a_terminal.h"
#include "support/module_builder.h"
#include "support/scratch_directory.h"
#include "support/virtual_screens.h"

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// After the key: the logo fades in for about a second of real time, then the
// module loads and the music starts.
constexpr auto INTO_THE_RUN = 3s;

const std::string PROMPT_END = "5: 250h\n\n?";
const std::string PLAYER_ERROR = "ERRRRoR!: GUS Init FaILeD oR KeLvOrA.MoD is missing!\n\n";
const std::string OPEN_ERROR_CODE_2 = "\nB\u00c6D Or MiZZinG KeLvOrA.DaT ! DoZERRoRCoDe: 2";
const std::string OPEN_ERROR_CODE_5 = "\nB\u00c6D Or MiZZinG KeLvOrA.DaT ! DoZERRoRCoDe: 5";
const std::string END_OF_INPUT = "kelvora: end of input while waiting for a key\n";

using testing_host::ADDRESS_SANITIZER;
using testing_host::Kelvora;
using testing_host::KelvoraStart;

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

// Answers the prompt and lets the run get under way; fails with what the
// terminal shows if it ended instead.
testing::AssertionResult into_the_run(Kelvora& kelvora) {
    kelvora.type("5");
    std::this_thread::sleep_for(INTO_THE_RUN);
    if (kelvora.still_running()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << kelvora.terminal_text();
}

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
            ASSERT_TRUE(into_the_run(kelvora));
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
        KelvoraStart start;
        start.as_a_job = true;
        start.under_a_shell_that_does_not_exec = c.under_a_shell_that_does_not_exec;
        Kelvora kelvora(directory.path(), start);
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
            ASSERT_TRUE(into_the_run(kelvora));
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
        KelvoraStart start;
        start.pulse_server = socket_path;
        Kelvora kelvora(directory.path(), start);
        ASSERT_TRUE(kelvora.wait_for_output(PROMPT_END)) << kelvora.terminal_text();
        kelvora.type("5");
        const auto deadline = Clock::now() + Kelvora::START_LIMIT;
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
    KelvoraStart start;
    start.input_from_terminal = false;
    Kelvora kelvora(directory.path(), start);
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
        testing_host::VirtualXDisplay display;
        if (!display.started()) GTEST_SKIP() << "Xvfb cannot start here";
        KelvoraStart start;
        start.x_display = display.name();
        Kelvora kelvora(directory.path(), start);
        ASSERT_TRUE(kelvora.wait_for_output(PROMPT_END)) << kelvora.terminal_text();
        kelvora.type("5");
        const Window window = display.find_window("KELVORA");
        ASSERT_NE(window, 0u);
        std::this_thread::sleep_for(1s);
        auto* connection = static_cast<Display*>(display.connection());
        if (c.kill_the_client) {
            XKillClient(connection, window);
        } else {
            XDestroyWindow(connection, window);
        }
        XSync(connection, False);
        ASSERT_TRUE(kelvora.wait_for_end());
        EXPECT_EQ(kelvora.exit_status(), 1);
        EXPECT_EQ(kelvora.error_output(), c.message);
        EXPECT_TRUE(kelvora.terminal_settings_restored());
    }
}

// The prompt leaves the cursor after its "?"; a message on the same terminal
// starts on the next line.
TEST_F(WaysOut, AMessageOnTheTerminalStartsOnALineOfItsOwn) {
    KelvoraStart start;
    start.input_from_terminal = false;
    start.errors_to_terminal = true;
    Kelvora kelvora(directory.path(), start);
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
