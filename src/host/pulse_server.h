// Which server answers the PulseAudio protocol: PulseAudio itself, or
// PipeWire's pulse server, which splits a stream's buffer otherwise (see
// sdl_speaker.cpp). Asked over a connection of its own, as SDL's is not at
// hand; it waits for the server's answer, so it runs where a server that
// does not answer cannot hold the run (the audio opener's thread).
#pragma once

#include <string>

namespace host {

// The server's name ("pulseaudio", "PulseAudio (on PipeWire 0.3.65)"), or
// empty when there is none to ask.
std::string pulse_server_name();

// True when `server_name` is that of PipeWire's pulse server.
bool is_pipewire_pulse_server(const std::string& server_name);

}  // namespace host
