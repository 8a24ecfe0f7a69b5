// The program as a process on a terminal, its window on a Wayland compositor
// of the test's own: losing the compositor ends the run with status 1 and its
// line, whether the window was open or not yet, and puts the terminal back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "support/kelvora_on_a_terminal.h"
#include "support/module_builder.h"
#include "support/scratch_directory.h"
#include "support/virtual_screens.h"

namespace {

using namespace std::chrono_literals;

constexpr auto END_LIMIT = 10s;
const std::string PROMPT_END = "5: 250h\n\n?";
const std::string COMPOSITOR_LOST = "kelvora: the connection to the compositor was lost\n";

// kelvora on a terminal, with SDL's Wayland video driver on `compositor` (and
// no X display) and its invisible audio driver.
testing_host::KelvoraStart on_wayland(const testing_host::NestedCompositor& compositor) {
    testing_host::KelvoraStart start;
    start.last_setup = [&compositor] {
        compositor.make_sdl_use_it();
        // In the sanitizer build: SDL's Wayland driver, the decoration
        // library and the GL driver keep allocations to the end, and the
        // last two are unloaded before the leak report could name them.
        const char* options = ::getenv("ASAN_OPTIONS");
        const std::string without_leaks = std::string(options ? options : "") + ":detect_leaks=0";
        ::setenv("ASAN_OPTIONS", without_leaks.c_str(), 1);
    };
    return start;
}

// The lines kelvora itself wrote. The window libraries may add their own
// (libdecor without its plugins says so on stderr); those are not ours to
// hold back.
std::string kelvoras_own_lines(const std::string& output) {
    std::istringstream lines(output);
    std::string own;
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("kelvora:")) own += line + "\n";
    return own;
}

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
        testing_host::Kelvora kelvora(directory.path(), on_wayland(compositor));
        ASSERT_TRUE(kelvora.wait_for_output(PROMPT_END)) << kelvora.terminal_text();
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
        ASSERT_TRUE(kelvora.wait_for_end(END_LIMIT));
        EXPECT_EQ(kelvora.exit_status(), 1);
        EXPECT_EQ(kelvoras_own_lines(kelvora.error_output()), COMPOSITOR_LOST)
            << kelvora.error_output();
        EXPECT_TRUE(kelvora.terminal_settings_restored());
    }
}

}  // namespace
