/*
 * Turns text into queued key strokes, keeps copies of shown frames, and powers the machine on with
 * the scripted console, display and speaker.
 */
#include "support/scripted_host.h"

#include "pc/machine.h"

namespace testing_host {

void ScriptedConsole::type(std::string_view text) {
    for (const char c : text) keys.push_back(pc::KeyStroke{static_cast<uint8_t>(c), 0});
}

void RecordingDisplay::show_frame(const pc::Frame& frame) {
    ++frames_shown;
    KeptFrame kept{frame.width, frame.height, frame.frame_number, frame.time_ns,
                   std::vector<uint8_t>(frame.rgb.begin(), frame.rgb.end())};
    // This copies `kept`, so it must come before the move below.
    if (keep_frames) frames.push_back(kept);
    last_frame = std::move(kept);
}

ScriptedPc::ScriptedPc() { pc::power_on(console, display, speaker); }

}  // namespace testing_host
