// The program: brings the emulated PC and the host up, runs the presentation
// and puts the host back, whichever way the run ends.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/sdl_display.h"
#include "host/sdl_speaker.h"
#include "host/sdl_video.h"
#include "host/stop_signals.h"
#include "host/terminal_console.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "shell/run_demo.h"

int main() {
    host::install_stop_signal_handlers();
    // The window opens only after the prompt, but a run that cannot show one
    // ends before it.
    host::SdlVideo video;
    if (!video.started()) {
        std::fprintf(stderr, "kelvora: no display to open a window on (%s)\n", video.error().c_str());
        return 1;
    }
    host::TerminalConsole console(STDIN_FILENO, STDOUT_FILENO);
    host::SdlSpeaker speaker;
    host::SdlDisplay display(speaker);
    speaker.set_waiting_task([&display] { display.tend(); });

    int exit_status = 0;
    std::string message;
    try {
        pc::power_on(console, display, speaker);
        shell::run_demo();
    } catch (const pc::dos::ProgramEnded&) {
        exit_status = 0;
    } catch (const pc::HostStop& stop) {
        exit_status = stop.exit_status;
        message = stop.message;
    }
    speaker.close();
    display.close();
    console.restore_terminal();
    if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
    return exit_status;
}
