#include "host/audio_device_opener.h"

#include <SDL.h>

#include <chrono>

#include "host/pulse_server.h"
#include "host/sdl_video.h"

namespace host {

AudioDeviceOpener::AudioDeviceOpener(const SDL_AudioSpec& wanted, BufferChoice choose_buffer) {
    // Hints are SDL's shared state: set here, on the run's thread.
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "kelvora");
    // An SDL thread, whose end also frees what SDL keeps per thread;
    // detached: nothing may wait for a thread that waits for the server.
    auto* job = new Job{attempt_, wanted, choose_buffer};
    SDL_Thread* thread = SDL_CreateThread(run, "kelvora-audio-open", job);
    if (!thread) {
        run(job);  // without a thread of its own, here
        return;
    }
    SDL_DetachThread(thread);
}

int AudioDeviceOpener::run(void* job_pointer) {
    const std::unique_ptr<Job> job(static_cast<Job*>(job_pointer));
    open(job->attempt, job->wanted, job->choose_buffer);
    return 0;
}

void AudioDeviceOpener::open(const std::shared_ptr<Attempt>& attempt, SDL_AudioSpec wanted,
                             BufferChoice choose_buffer) {
    Result result;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        result.error = sdl_error_or("no sound driver could be started");
    } else {
        const char* driver = SDL_GetCurrentAudioDriver();
        result.driver = driver ? driver : "";
        if (result.driver == "pulseaudio") result.pulse_server = pulse_server_name();
        wanted.samples = choose_buffer(result.driver, result.pulse_server);
        result.device =
            SDL_OpenAudioDevice(nullptr, 0, &wanted, &result.obtained,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
        if (result.device == 0 || result.obtained.freq <= 0) {
            result.error = sdl_error_or("the device gave no rate");
        }
    }
    const std::lock_guard hold(attempt->lock);
    attempt->result = std::move(result);
    attempt->finished = true;
    attempt->finished_signal.notify_all();
}

bool AudioDeviceOpener::wait_for(uint32_t longest_ms) {
    std::unique_lock hold(attempt_->lock);
    return attempt_->finished_signal.wait_for(hold, std::chrono::milliseconds(longest_ms),
                                              [this] { return attempt_->finished; });
}

AudioDeviceOpener::Result AudioDeviceOpener::take_result() {
    const std::lock_guard hold(attempt_->lock);
    return std::move(attempt_->result);
}

}  // namespace host
