// The program: brings the emulated PC and the host up, runs the presentation
// and puts the host back, whichever way the run ends.
#include <unistd.h>

#include <cstdio>

#include "host/stop_signals.h"
#include "host/terminal_console.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "shell/run_demo.h"

namespace {

// Stands in for the window and the speakers until they exist.
class NoDisplay final : public pc::Display {
public:
    void graphics_mode_set() override {}
    void text_mode_set() override {}
    bool wants_frames() const override { return false; }
    void show_frame(const pc::Frame&) override {}
};

class NoSpeaker final : public pc::Speaker {
public:
    void play(std::span<const int16_t>, uint32_t) override {}
};

}  // namespace

int main() {
    host::install_stop_signal_handlers();
    host::TerminalConsole console(STDIN_FILENO, STDOUT_FILENO);
    NoDisplay display;
    NoSpeaker speaker;
    int exit_status = 0;
    try {
        pc::power_on(console, display, speaker);
        shell::run_demo();
    } catch (const pc::dos::ProgramEnded&) {
        exit_status = 0;
    } catch (const pc::HostStop& stop) {
        console.restore_terminal();
        if (!stop.message.empty()) std::fprintf(stderr, "%s\n", stop.message.c_str());
        exit_status = stop.exit_status;
    }
    console.restore_terminal();
    return exit_status;
}
