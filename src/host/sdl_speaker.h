// The emulated card's sound on an SDL2 audio device, converted from the card's
// rate to the device's as the capture runner converts it, and fed to it from
// SDL's own audio thread out of a ring the run fills. It also paces the run:
// `play` holds the emulation back when more than LEAD_NS of sound is ready
// ahead of the device. Without an audio device, or once the device has
// failed, the run goes on silent, paced by the wall clock in the same way.
#pragma once

#include <SDL_audio.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/audio_ring.h"
#include "host/heard_clock.h"
#include "host/stereo_resampler.h"
#include "pc/host_interfaces.h"

namespace host {

class SdlSpeaker final : public pc::Speaker, public HeardClock {
  public:
    // How far the run keeps ahead of what the device has taken: enough for a
    // busy machine, a slow server or a frame that takes long to show, and
    // nothing is interactive after the prompt.
    static constexpr uint64_t LEAD_NS = 250'000'000;

    SdlSpeaker();
    ~SdlSpeaker() override;
    SdlSpeaker(const SdlSpeaker&) = delete;
    SdlSpeaker& operator=(const SdlSpeaker&) = delete;

    // Hands the sound over (opening the device on the first call); when more
    // than LEAD_NS of it is ready, waits in the waiting task until a little
    // less is, checking the stop signals and the device between waits.
    void play(std::span<const int16_t> interleaved_stereo, uint32_t rate_hz) override;

    uint64_t heard_ns() override;
    uint64_t handed_ns() const override;

    // What the speaker does while it waits: at most `longest_ms`, less when
    // something else needs doing (the window's upkeep).
    using WaitingTask = std::function<void(uint32_t longest_ms)>;
    void set_waiting_task(WaitingTask task) { waiting_task_ = std::move(task); }

    // At the end of a run: waits until everything handed over has been heard.
    void finish();
    // Stops the sound at once and closes the device (on the way out).
    void close();

    // Sound handed over and not yet taken by the device (or, silent, not yet
    // due by the wall clock).
    uint64_t ready_ns();
    // True once the run goes on without sound.
    bool silent() const { return silent_; }

  private:
    // What the audio thread tells the run about one callback.
    struct Callback {
        uint64_t time_ns = 0;        // steady clock when it ran
        uint64_t device_before = 0;  // device frames asked for before it
        uint64_t ring_before = 0;    // ring frames taken before it
        uint32_t frames = 0;         // device frames it gave
        uint32_t taken = 0;          // ring frames among them; the rest was silence
    };
    // Enough callbacks to reach back over the device's latency.
    static constexpr size_t CALLBACK_HISTORY = 4;

    static void fill_device_buffer(void* speaker, Uint8* stream, int length);
    void open_device();
    void go_silent(const std::string& message);
    void check_device();
    void hand_to_device(std::span<const int16_t> interleaved_stereo, uint32_t rate_hz);
    void wait(uint32_t longest_ms);
    uint64_t heard_ring_frames();
    uint64_t wall_heard_ns();

    WaitingTask waiting_task_;
    bool device_tried_ = false;
    bool silent_ = false;
    SDL_AudioDeviceID device_ = 0;
    int device_rate_hz_ = 0;
    std::unique_ptr<StereoResampler> resampler_;  // to the device's rate
    std::vector<int16_t> converted_;
    std::unique_ptr<AudioRing> ring_ = std::make_unique<AudioRing>();

    // The last callbacks, newest at callbacks_ % CALLBACK_HISTORY - 1.
    std::mutex callbacks_lock_;
    std::array<Callback, CALLBACK_HISTORY> recent_callbacks_{};
    uint64_t callbacks_ = 0;
    uint32_t device_buffer_frames_ = 0;
    // When the run last saw the callbacks move on, for a device that hangs.
    uint64_t callbacks_seen_ = 0;
    std::chrono::steady_clock::time_point callbacks_seen_time_{};
    uint32_t continued_seen_ = 0;
    uint64_t heard_ring_floor_ = 0;  // heard never goes back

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
