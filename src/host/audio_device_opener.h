// Opens SDL's audio output on a thread of its own. Bringing SDL's audio up
// and opening a device both talk to the sound server and wait for its answer,
// without a time limit: a server that is stopped or hung would hold the run
// there for good. The run waits for the opener with a deadline instead, and
// goes on without sound if it has not finished by then.
#pragma once

#include <SDL_audio.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace host {

class AudioDeviceOpener {
  public:
    // What the open gave: a device (paused, as SDL opens it) and the spec it
    // has, or 0 and SDL's reason.
    struct Result {
        SDL_AudioDeviceID device = 0;
        SDL_AudioSpec obtained{};
        std::string error;
        std::string driver;        // SDL's audio driver
        std::string pulse_server;  // with SDL's PulseAudio driver: the server's name
    };
    // The buffer size to ask SDL's driver for, by its name and, for the
    // PulseAudio driver, the server's.
    using BufferChoice = uint16_t (*)(const std::string& driver, const std::string& pulse_server);

    // Starts bringing SDL's audio up and opening the default output with
    // `wanted` (its callback and userdata included) and the buffer size
    // `choose_buffer` gives, allowing SDL another rate and buffer size.
    AudioDeviceOpener(const SDL_AudioSpec& wanted, BufferChoice choose_buffer);
    // Destroyed before the open finished, the opener leaves it to the
    // opening thread, which goes on by itself; a device it opens then stays
    // paused, so its callback never runs, and open, as closing it could wait
    // for the server too.
    ~AudioDeviceOpener() = default;
    AudioDeviceOpener(const AudioDeviceOpener&) = delete;
    AudioDeviceOpener& operator=(const AudioDeviceOpener&) = delete;

    // Waits at most `longest_ms` for the open to finish; true once it has.
    bool wait_for(uint32_t longest_ms);
    // Once finished: what it gave, handed over to the caller.
    Result take_result();

  private:
    // Shared with the opening thread, which may outlive the opener.
    struct Attempt {
        std::mutex lock;
        std::condition_variable finished_signal;
        bool finished = false;
        Result result;
    };
    // What the opening thread is given.
    struct Job {
        std::shared_ptr<Attempt> attempt;
        SDL_AudioSpec wanted;
        BufferChoice choose_buffer;
    };
    static int run(void* job);
    static void open(const std::shared_ptr<Attempt>& attempt, SDL_AudioSpec wanted,
                     BufferChoice choose_buffer);

    std::shared_ptr<Attempt> attempt_ = std::make_shared<Attempt>();
};

}  // namespace host
