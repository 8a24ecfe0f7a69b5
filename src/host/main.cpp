// The program: brings the emulated PC and the host up, runs the presentation
// and puts the host back, whichever way the run ends.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/sdl_display.h"
#include "host/sdl_speaker.h"
#include "host/sdl_video.h"
#include "host/stop_signals.h"
#include "host/terminal_console.h"
#include "host/user_messages.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "shell/run_demo.h"

int main() {
    host::install_stop_signal_handlers();
    // The window opens only after the prompt, but a run that cannot show one
    // ends before it.
    host::SdlVideo video;
    if (!video.started()) {
        host::tell_user("kelvora: no display to open a window on (" + video.error() + ")");
        return 1;
    }
    host::TerminalConsole console(STDIN_FILENO, STDOUT_FILENO);
    host::SdlSpeaker speaker;
    host::SdlDisplay display(speaker);
    speaker.set_waiting_task([&display](uint32_t longest_ms) { display.wait(longest_ms); });

    int exit_status = 0;
    std::string message;
    try {
        try {
            pc::power_on(console, display, speaker);
            shell::run_demo();
        } catch (const pc::dos::ProgramEnded&) {
            // The last of the sound is still on its way to the speakers.
            speaker.finish();
        }
    } catch (const pc::HostStop& stop) {
        exit_status = stop.exit_status;
        message = stop.message;
    }
    speaker.close();
    display.close();
    console.restore_terminal();
    if (!message.empty()) host::tell_user(message);
    // SDL's shut-down closes every audio device and waits for its thread:
    // two device buffers, or for good when the sound server stopped answering.
    if (speaker.device_left_open()) {
        std::fflush(nullptr);
        std::_Exit(exit_status);
    }
    return exit_status;
}
