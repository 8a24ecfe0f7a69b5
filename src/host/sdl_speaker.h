// The emulated card's sound on an SDL2 audio device, converted by SDL from the
// card's rate to the device's. It also paces the run: `play` holds the
// emulation back while more than a few tens of milliseconds of sound wait to
// be heard. Without an audio device the run goes on silent, paced by the wall
// clock in the same way.
#pragma once

#include <SDL_audio.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/heard_clock.h"
#include "pc/host_interfaces.h"

namespace host {

class SdlSpeaker final : public pc::Speaker, public HeardClock {
public:
    // `play` returns once no more than this much sound waits to be heard.
    static constexpr uint64_t QUEUE_TARGET_NS = 35'000'000;

    SdlSpeaker();
    ~SdlSpeaker() override;
    SdlSpeaker(const SdlSpeaker&) = delete;
    SdlSpeaker& operator=(const SdlSpeaker&) = delete;

    // Queues the sound (opening the device on the first call), then waits
    // while too much is queued, running the waiting task and checking the
    // stop signals about every millisecond (and at least once per call).
    void play(std::span<const int16_t> interleaved_stereo, uint32_t rate_hz) override;

    uint64_t heard_ns() override;
    uint64_t handed_ns() const override;

    // What `play` does while it waits (the window's upkeep).
    void set_waiting_task(std::function<void()> task) { waiting_task_ = std::move(task); }

    // Stops the sound at once and closes the device (on the way out).
    void close();

    // How much handed-over sound has not been heard yet.
    uint64_t queued_ns();
    // True once the run goes on without sound.
    bool silent() const { return silent_; }

private:
    void open_device();
    void go_silent(const std::string& message);
    void queue_converted(std::span<const int16_t> interleaved_stereo, uint32_t rate_hz);
    void queue_stream_output();
    uint64_t wall_heard_ns();

    std::function<void()> waiting_task_;
    bool device_tried_ = false;
    bool silent_ = false;
    SDL_AudioDeviceID device_ = 0;
    int device_rate_hz_ = 0;
    uint64_t device_buffer_ns_ = 0;
    SDL_AudioStream* stream_ = nullptr;
    uint32_t stream_rate_hz_ = 0;
    std::vector<uint8_t> converted_;

    // The sound handed over so far: everything before the current rate's
    // start, then so many frames at that rate.
    uint64_t segment_start_ns_ = 0;
    uint64_t segment_frames_ = 0;
    uint32_t segment_rate_hz_ = 0;

    // Without a device: the heard time at an instant of the wall clock.
    uint64_t wall_anchor_ns_ = 0;
    std::chrono::steady_clock::time_point wall_anchor_time_{};
};

}  // namespace host
