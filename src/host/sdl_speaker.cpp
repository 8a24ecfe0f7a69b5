#include "host/sdl_speaker.h"

#include <SDL.h>

#include <algorithm>

#include "host/held_stderr.h"
#include "host/pulse_server.h"
#include "host/stop_signals.h"
#include "host/user_messages.h"

namespace host {
namespace {

constexpr uint64_t NS_PER_SECOND = 1'000'000'000;
constexpr uint64_t NS_PER_MS = 1'000'000;
constexpr int CHANNELS = 2;
constexpr int BYTES_PER_FRAME = CHANNELS * static_cast<int>(sizeof(int16_t));

// What the device is asked for; SDL may give another rate and buffer size.
constexpr int WANTED_RATE_HZ = 44100;

// The buffer SDL's PulseAudio driver is asked for. It asks the server for a
// stream whose whole latency (tlength) is one buffer and hands a buffer over
// whenever the server has room for it; the server keeps about half of that
// latency in the stream's queue, the rest in the sink (PulseAudio, and
// PipeWire's pulse server alike). The queue is what an audio thread that runs
// late (at normal priority, on a loaded desktop) has in hand: 16384 frames at
// 44.1 kHz (372 ms) leave it about 200 ms.
constexpr uint16_t PULSE_BUFFER_FRAMES = 16384;
// Elsewhere (SDL's PipeWire driver, which queues buffers in front of the
// graph of its own accord, and the rest), a buffer of 46 ms at 44.1 kHz.
constexpr uint16_t BUFFER_FRAMES = 2048;

// PipeWire's defaults, which its pulse server and graph use to split a
// stream's buffer: a graph cycle never longer than this, and a pulse
// stream's requests of 20 ms, its sink latency at most this long.
constexpr uint32_t PIPEWIRE_LONGEST_CYCLE_FRAMES = 2048;
constexpr uint32_t PIPEWIRE_PULSE_LONGEST_LATENCY_FRAMES = 8192;
constexpr uint32_t PIPEWIRE_PULSE_REQUESTS_PER_SECOND = 50;
// How late SDL's PulseAudio driver's callbacks come on PulseAudio itself,
// as a fraction of a second (1/40: 25 ms).
constexpr uint32_t PULSE_CALLBACK_LATENESS_PER_SECOND = 40;

uint16_t wanted_buffer_frames(const std::string& driver, const std::string&) {
    return driver == "pulseaudio" ? PULSE_BUFFER_FRAMES : BUFFER_FRAMES;
}

// Once the run is held back, it waits until this much less than the lead is
// ready, so that it wakes to run in bursts rather than for every chunk.
constexpr uint64_t REFILL_NS = 50'000'000;

// The longest the run waits for SDL's audio to come up and the device to
// open: a server that answers does so in milliseconds.
constexpr auto OPEN_LIMIT = std::chrono::seconds(2);
constexpr uint32_t OPEN_STEP_MS = 10;

// A device whose callbacks have not moved on for this long (the run not
// stopped) has a sound server that no longer answers. Callbacks come at
// least every buffer, a fraction of this even on a loaded machine, once the
// device has started; while it starts a server may first play out what its
// sink holds (PulseAudio on a sink just used with a long latency, or on a
// sink that rewinds: up to two seconds before the first callback or between
// the first and the second), hence the longer limit until the device has
// made a few callbacks.
constexpr auto STALL_LIMIT = std::chrono::milliseconds(1500);
constexpr auto STARTING_STALL_LIMIT = std::chrono::seconds(6);
constexpr uint64_t STARTING_CALLBACKS = 3;

// The longest single wait, so that a stop signal is seen soon.
constexpr uint32_t LONGEST_WAIT_MS = 20;

// The longest `finish` waits for the last sound to be heard.
constexpr auto FINISH_LIMIT = std::chrono::seconds(3);

uint64_t frames_to_ns(uint64_t frames, uint64_t rate_hz) {
    return frames * NS_PER_SECOND / rate_hz;
}

uint64_t steady_ns() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

}  // namespace

// Frames from the device's position as its callbacks tell it (see
// heard_ring_frames) to the speakers, measured on each against the sink's
// own recorded output (on PipeWire stamped with the cycle the sink played it
// in, checked against PipeWire's own playing time), graph and stream at
// 44.1 kHz:
// - PulseAudio: the stream's whole latency, one buffer as SDL asks, less how
//   late the callbacks come after the sound they were due with: a median of
//   25 ms on a null sink with the 16384-frame buffer.
// - PipeWire's pulse server: it takes the sink's share L out of the buffer,
//   min(8192, (buffer - 2 requests) / 2), runs the graph in cycles of
//   min(L, 2048) and plays a frame in the cycle it leaves the queue; the
//   callbacks come with the cycles, a median of half a cycle late.
// - SDL's PipeWire driver and the others: one buffer, played while the
//   callback fills the next.
uint32_t SdlSpeaker::device_latency_frames(const std::string& driver,
                                           const std::string& pulse_server, uint32_t buffer_frames,
                                           uint32_t rate_hz) {
    if (driver == "pulseaudio" && is_pipewire_pulse_server(pulse_server)) {
        const uint32_t request =
            std::min(rate_hz / PIPEWIRE_PULSE_REQUESTS_PER_SECOND, buffer_frames / 4);
        const uint32_t sink_share =
            buffer_frames > 2 * request
                ? std::min(PIPEWIRE_PULSE_LONGEST_LATENCY_FRAMES, (buffer_frames - 2 * request) / 2)
                : request;
        const uint32_t cycle = std::min(sink_share, PIPEWIRE_LONGEST_CYCLE_FRAMES);
        return buffer_frames - sink_share + cycle / 2;
    }
    if (driver == "pulseaudio") {
        const uint32_t lateness = rate_hz / PULSE_CALLBACK_LATENESS_PER_SECOND;
        return buffer_frames > 2 * lateness ? buffer_frames - lateness : buffer_frames;
    }
    return buffer_frames;
}

SdlSpeaker::SdlSpeaker() = default;

SdlSpeaker::~SdlSpeaker() { close(); }

// The device is paused, so that no callback takes sound any more, and left
// open: closing it waits for its thread, which first sleeps two buffers
// (three quarters of a second with PulseAudio's), or for good when the
// server stopped answering. Ending the process closes the connection, and
// the server drops what it still holds.
void SdlSpeaker::close() {
    if (device_ != 0) SDL_PauseAudioDevice(device_, 1);
    leave_device();
}

// What a device left open works on is kept while the process lasts (the
// thread of one given up may still be blocked in the server and come back to
// it); the run goes on with a fresh, unused account.
void SdlSpeaker::leave_device() {
    if (device_ == 0) return;
    static std::vector<std::unique_ptr<Feed>> kept_feeds;
    kept_feeds.push_back(std::move(feed_));
    feed_ = std::make_unique<Feed>();
    device_ = 0;
    device_left_open_ = true;
}

// SDL's audio thread: the next `length` bytes for the device, from the ring,
// silence where the run has not caught up.
void SdlSpeaker::fill_device_buffer(void* feed_pointer, Uint8* stream, int length) {
    auto& feed = *static_cast<Feed*>(feed_pointer);
    const uint32_t frames = static_cast<uint32_t>(length / BYTES_PER_FRAME);
    auto* out = reinterpret_cast<int16_t*>(stream);
    Callback callback;
    callback.time_ns = steady_ns();
    callback.ring_before = feed.ring.frames_read();
    callback.frames = frames;
    callback.taken = feed.ring.read(out, frames);
    std::fill(out + 2 * callback.taken, out + 2 * frames, int16_t{0});
    const std::lock_guard hold(feed.callbacks_lock);
    if (feed.callbacks != 0) {
        const Callback& last = feed.recent_callbacks[(feed.callbacks - 1) % CALLBACK_HISTORY];
        callback.device_before = last.device_before + last.frames;
    }
    feed.recent_callbacks[feed.callbacks % CALLBACK_HISTORY] = callback;
    ++feed.callbacks;
}

void SdlSpeaker::open_device() {
    device_tried_ = true;
    SDL_AudioSpec wanted{};
    wanted.freq = WANTED_RATE_HZ;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = CHANNELS;
    wanted.samples = BUFFER_FRAMES;
    wanted.callback = fill_device_buffer;
    wanted.userdata = feed_.get();
    AudioDeviceOpener opener(wanted, wanted_buffer_frames);
    // Probing for a device lets the sound libraries print their own account
    // of what they did not find; ours is the one line below. The wait ends
    // at the deadline or at a stop signal, so stderr is never held longer.
    const bool finished = with_held_stderr(HeldText::drop, [&opener] {
        const auto give_up = std::chrono::steady_clock::now() + OPEN_LIMIT;
        for (;;) {
            if (opener.wait_for(OPEN_STEP_MS)) return true;
            if (pending_stop_signal() != 0 || std::chrono::steady_clock::now() >= give_up)
                return false;
        }
    });
    if (!finished) {
        // The opening thread may still be inside SDL's audio: SDL's shut-down
        // must not run beside it.
        device_left_open_ = true;
        stop_if_signalled();
        go_silent("kelvora: the sound server did not answer; going on without sound");
        return;
    }
    const AudioDeviceOpener::Result opened = opener.take_result();
    if (opened.device == 0) {
        go_silent("kelvora: no audio device (" + opened.error + "); going on without sound");
        return;
    }
    start_device(opened);
}

void SdlSpeaker::start_device(const AudioDeviceOpener::Result& opened) {
    device_ = opened.device;
    device_rate_hz_ = opened.obtained.freq;
    device_buffer_frames_ = opened.obtained.samples;
    device_latency_frames_ =
        device_latency_frames(opened.driver, opened.pulse_server, device_buffer_frames_,
                              static_cast<uint32_t>(device_rate_hz_));
    resampler_ = std::make_unique<StereoResampler>(static_cast<uint32_t>(device_rate_hz_));
    callbacks_seen_ = 0;
    callbacks_seen_time_ = std::chrono::steady_clock::now();
    continued_seen_ = times_continued();
    SDL_PauseAudioDevice(device_, 0);
}

// A device that failed is left as it is (see leave_device): its thread may be
// blocked in the sound server for good.
void SdlSpeaker::go_silent(const std::string& message) {
    const uint64_t heard = heard_ns();
    leave_device();
    silent_ = true;
    wall_anchor_ns_ = heard;
    wall_anchor_time_ = std::chrono::steady_clock::now();
    tell_user(message);
}

uint64_t SdlSpeaker::handed_ns() const {
    if (segment_rate_hz_ == 0) return segment_start_ns_;
    return segment_start_ns_ + frames_to_ns(segment_frames_, segment_rate_hz_);
}

uint64_t SdlSpeaker::wall_heard_ns() {
    const auto elapsed = std::chrono::steady_clock::now() - wall_anchor_time_;
    const uint64_t heard =
        wall_anchor_ns_ +
        static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
    const uint64_t handed = handed_ns();
    if (heard <= handed) return heard;
    // Everything handed over has been heard: the wall clock waits for the
    // run here, as a device plays silence while it has nothing.
    wall_anchor_ns_ = handed;
    wall_anchor_time_ = std::chrono::steady_clock::now();
    return handed;
}

// Ring frames heard by now. The device plays the callbacks' frames at its
// rate, its latency after each callback. A callback comes when the server
// asks for more, which it does at its own wake-ups: on PulseAudio with a deep
// buffer up to 50 ms after the sound it was due with. So the device's
// position is not taken from the newest callback but from the recent ones:
// each tells where a straight line at the device's rate passes, and the
// median of those is where it stands now (a burst at the start, while the
// server fills its buffer, does not move it).
uint64_t SdlSpeaker::heard_ring_frames() {
    std::array<Callback, CALLBACK_HISTORY> recent;
    uint64_t count = 0;
    {
        const std::lock_guard hold(feed_->callbacks_lock);
        recent = feed_->recent_callbacks;
        count = feed_->callbacks;
    }
    if (count == 0) return heard_ring_floor_;
    const uint64_t now = steady_ns();
    // After a stop (Ctrl-Z) the device's line starts afresh.
    if (times_continued() != continued_for_line_) {
        continued_for_line_ = times_continued();
        line_from_ns_ = now;
    }
    const uint64_t rate = static_cast<uint64_t>(device_rate_hz_);
    const Callback& last = recent[(count - 1) % CALLBACK_HISTORY];
    // Each callback's account of the device position now, relative to the
    // newest callback's start.
    std::array<int64_t, CALLBACK_HISTORY> accounts{};
    size_t used = 0;
    for (uint64_t back = 0; back < std::min<uint64_t>(count, CALLBACK_HISTORY); ++back) {
        const Callback& callback = recent[(count - 1 - back) % CALLBACK_HISTORY];
        if (back != 0 && callback.time_ns < line_from_ns_) break;
        const uint64_t elapsed_ns = now > callback.time_ns ? now - callback.time_ns : 0;
        accounts[used++] = static_cast<int64_t>(callback.device_before) -
                           static_cast<int64_t>(last.device_before) +
                           static_cast<int64_t>(elapsed_ns * rate / NS_PER_SECOND);
    }
    std::nth_element(accounts.begin(), accounts.begin() + used / 2, accounts.begin() + used);
    const int64_t played = std::clamp<int64_t>(accounts[used / 2], 0, last.frames);
    if (last.device_before + static_cast<uint64_t>(played) >= device_latency_frames_) {
        const uint64_t position =
            last.device_before + static_cast<uint64_t>(played) - device_latency_frames_;
        // The callback whose frames hold that device position.
        for (uint64_t back = 0; back < std::min<uint64_t>(count, CALLBACK_HISTORY); ++back) {
            const Callback& callback = recent[(count - 1 - back) % CALLBACK_HISTORY];
            if (position < callback.device_before) continue;
            const uint64_t heard =
                callback.ring_before +
                std::min<uint64_t>(position - callback.device_before, callback.taken);
            heard_ring_floor_ = std::max(heard_ring_floor_, heard);
            break;
        }
    }
    return heard_ring_floor_;
}

uint64_t SdlSpeaker::lead_ns() const {
    if (device_ == 0) return LEAD_NS;
    return LEAD_NS + frames_to_ns(device_buffer_frames_, static_cast<uint64_t>(device_rate_hz_));
}

uint64_t SdlSpeaker::ready_ns() {
    if (silent_) return handed_ns() - wall_heard_ns();
    if (device_ == 0) return 0;
    return frames_to_ns(feed_->ring.ready_frames(), static_cast<uint64_t>(device_rate_hz_));
}

uint64_t SdlSpeaker::heard_ns() {
    if (silent_) return wall_heard_ns();
    const uint64_t handed = handed_ns();
    if (device_ == 0) return handed;
    const uint64_t unheard = feed_->ring.frames_written() - heard_ring_frames();
    const uint64_t behind = frames_to_ns(unheard, static_cast<uint64_t>(device_rate_hz_));
    return handed > behind ? handed - behind : 0;
}

// The card's sound at the device's rate into the ring.
void SdlSpeaker::hand_to_device(std::span<const int16_t> interleaved_stereo, uint32_t rate_hz) {
    converted_.clear();
    resampler_->convert(interleaved_stereo, rate_hz, converted_);
    const uint32_t frames =
        std::min(static_cast<uint32_t>(converted_.size() / CHANNELS), feed_->ring.free_frames());
    feed_->ring.write(converted_.data(), frames);
}

// A device that SDL reports stopped has lost its server, and SDL's thread no
// longer waits for it: the device is closed and the run goes on silent. A
// device whose callbacks no longer come has a server that does not answer
// (stopped or hung; SDL's PipeWire driver also reports a server that went
// away as playing): it is given up.
void SdlSpeaker::check_device() {
    if (silent_ || device_ == 0) return;
    if (SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_PLAYING) {
        go_silent("kelvora: the sound server went away; going on without sound");
        return;
    }
    uint64_t callbacks = 0;
    {
        const std::lock_guard hold(feed_->callbacks_lock);
        callbacks = feed_->callbacks;
    }
    const auto now = std::chrono::steady_clock::now();
    // Time stopped by Ctrl-Z is not the device's.
    if (callbacks != callbacks_seen_ || times_continued() != continued_seen_) {
        callbacks_seen_ = callbacks;
        continued_seen_ = times_continued();
        callbacks_seen_time_ = now;
    } else if (now - callbacks_seen_time_ >
               (callbacks < STARTING_CALLBACKS ? STARTING_STALL_LIMIT : STALL_LIMIT)) {
        go_silent("kelvora: the sound server stopped answering; going on without sound");
    }
}

void SdlSpeaker::wait(uint32_t longest_ms) {
    if (waiting_task_) {
        waiting_task_(longest_ms);
    } else {
        SDL_Delay(longest_ms);
    }
}

void SdlSpeaker::play(std::span<const int16_t> interleaved_stereo, uint32_t rate_hz) {
    if (!device_tried_) open_device();
    const size_t frames = interleaved_stereo.size() / CHANNELS;
    if (rate_hz != 0 && frames != 0) {
        if (rate_hz != segment_rate_hz_) {
            segment_start_ns_ = handed_ns();
            segment_frames_ = 0;
            segment_rate_hz_ = rate_hz;
        }
        segment_frames_ += frames;
        if (device_ != 0) hand_to_device(interleaved_stereo.first(frames * CHANNELS), rate_hz);
    }
    stop_if_signalled();
    check_device();
    const uint64_t lead = lead_ns();
    if (ready_ns() <= lead) return;
    for (;;) {
        const uint64_t ready = ready_ns();
        if (ready <= lead - REFILL_NS) return;
        const uint64_t over_ms = (ready - (lead - REFILL_NS)) / NS_PER_MS;
        wait(static_cast<uint32_t>(std::clamp<uint64_t>(over_ms, 1, LONGEST_WAIT_MS)));
        stop_if_signalled();
        check_device();
    }
}

void SdlSpeaker::finish() {
    const auto give_up = std::chrono::steady_clock::now() + FINISH_LIMIT;
    while (heard_ns() < handed_ns() && std::chrono::steady_clock::now() < give_up) {
        stop_if_signalled();
        check_device();
        wait(LONGEST_WAIT_MS / 2);
    }
}

}  // namespace host
