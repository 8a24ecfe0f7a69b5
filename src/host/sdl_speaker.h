// The emulated card's sound on an SDL2 audio device, converted from the card's
// rate to the device's as the capture runner converts it, and fed to it from
// SDL's own audio thread out of a ring the run fills. It also paces the run:
// `play` holds the emulation back when more than `lead_ns` of sound is ready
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

#include "host/audio_device_opener.h"
#include "host/audio_ring.h"
#include "host/heard_clock.h"
#include "host/stereo_resampler.h"
#include "pc/host_interfaces.h"

namespace host {

class SdlSpeaker final : public pc::Speaker, public HeardClock {
  public:
    // How far the run keeps ahead of what the device has taken, beyond the
    // one buffer the device takes at once: enough for a busy machine, a slow
    // server or a frame that takes long to show, and nothing is interactive
    // after the prompt.
    static constexpr uint64_t LEAD_NS = 250'000'000;

    SdlSpeaker();
    ~SdlSpeaker() override;
    SdlSpeaker(const SdlSpeaker&) = delete;
    SdlSpeaker& operator=(const SdlSpeaker&) = delete;

    // Hands the sound over (opening the device on the first call); when more
    // than `lead_ns` of it is ready, waits in the waiting task until a little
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
    // Stops the sound at once (on the way out); the device is left for the
    // end of the process to close (see device_left_open).
    void close();

    // Sound handed over and not yet taken by the device (or, silent, not yet
    // due by the wall clock).
    uint64_t ready_ns();
    // How much of it the run keeps ready: LEAD_NS and, with a device, one
    // device buffer.
    uint64_t lead_ns() const;

    // Frames from a callback to the speakers playing its first frame, on SDL's
    // `driver` (and, on its PulseAudio driver, the server named so), with
    // device buffers of `buffer_frames` at `rate_hz`.
    static uint32_t device_latency_frames(const std::string& driver,
                                          const std::string& pulse_server, uint32_t buffer_frames,
                                          uint32_t rate_hz);
    // True once the run goes on without sound.
    bool silent() const { return silent_; }
    // True once a device was left open: stopped on the way out, or given up
    // with its thread perhaps blocked in the sound server, or still being
    // opened on the opener's thread. SDL's shut-down of its audio would wait
    // for that thread (two device buffers, or for good), so whoever ends the
    // process must not run it.
    bool device_left_open() const { return device_left_open_; }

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
    static constexpr size_t CALLBACK_HISTORY = 16;

    // What SDL's audio thread works on: the sound and the account of the
    // callbacks. Kept apart from the speaker, so that a device given up while
    // its thread is blocked in a sound server may keep it for good.
    struct Feed {
        AudioRing ring;
        std::mutex callbacks_lock;
        std::array<Callback, CALLBACK_HISTORY> recent_callbacks{};
        uint64_t callbacks = 0;  // the newest is at callbacks % CALLBACK_HISTORY - 1
    };

    static void fill_device_buffer(void* feed, Uint8* stream, int length);
    void open_device();
    void start_device(const AudioDeviceOpener::Result& opened);
    void go_silent(const std::string& message);
    void leave_device();
    void check_device();
    void hand_to_device(std::span<const int16_t> interleaved_stereo, uint32_t rate_hz);
    void wait(uint32_t longest_ms);
    uint64_t heard_ring_frames();
    uint64_t wall_heard_ns();

    WaitingTask waiting_task_;
    bool device_tried_ = false;
    bool silent_ = false;
    bool device_left_open_ = false;
    SDL_AudioDeviceID device_ = 0;
    int device_rate_hz_ = 0;
    uint32_t device_buffer_frames_ = 0;
    // Frames from a callback to the speakers playing its first frame.
    uint32_t device_latency_frames_ = 0;
    std::unique_ptr<StereoResampler> resampler_;  // to the device's rate
    std::vector<int16_t> converted_;
    std::unique_ptr<Feed> feed_ = std::make_unique<Feed>();

    // When the run last saw the callbacks move on, for a device that hangs.
    uint64_t callbacks_seen_ = 0;
    std::chrono::steady_clock::time_point callbacks_seen_time_{};
    uint32_t continued_seen_ = 0;
    uint64_t heard_ring_floor_ = 0;  // heard never goes back
    // The callbacks that tell the device's position are those since then.
    uint64_t line_from_ns_ = 0;
    uint32_t continued_for_line_ = 0;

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
