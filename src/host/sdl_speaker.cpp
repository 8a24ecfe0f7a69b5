#include "host/sdl_speaker.h"

#include <SDL.h>

#include <cstdio>

#include "host/stop_signals.h"

namespace host {
namespace {

constexpr uint64_t NS_PER_SECOND = 1'000'000'000;
constexpr int CHANNELS = 2;
constexpr int BYTES_PER_FRAME = CHANNELS * static_cast<int>(sizeof(int16_t));

// What the device is asked for; SDL may give another rate and buffer size.
constexpr int WANTED_RATE_HZ = 44100;
constexpr uint16_t WANTED_BUFFER_FRAMES = 512;

// A device whose queue has not gone down for this long has stopped playing.
constexpr auto DEVICE_STALL_LIMIT = std::chrono::seconds(1);

constexpr uint32_t WAIT_STEP_MS = 1;

uint64_t frames_to_ns(uint64_t frames, uint64_t rate_hz) { return frames * NS_PER_SECOND / rate_hz; }

}  // namespace

SdlSpeaker::SdlSpeaker() = default;

SdlSpeaker::~SdlSpeaker() { close(); }

void SdlSpeaker::close() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (stream_) SDL_FreeAudioStream(stream_);
    device_ = 0;
    stream_ = nullptr;
    stream_rate_hz_ = 0;
}

void SdlSpeaker::open_device() {
    device_tried_ = true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        go_silent(std::string("kelvora: no audio device (") + SDL_GetError() + "); going on without sound");
        return;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = WANTED_RATE_HZ;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = CHANNELS;
    wanted.samples = WANTED_BUFFER_FRAMES;
    SDL_AudioSpec obtained{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained,
                                  SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device_ == 0 || obtained.freq <= 0) {
        go_silent(std::string("kelvora: no audio device (") + SDL_GetError() + "); going on without sound");
        return;
    }
    device_rate_hz_ = obtained.freq;
    device_buffer_ns_ = frames_to_ns(obtained.samples, static_cast<uint64_t>(device_rate_hz_));
    SDL_PauseAudioDevice(device_, 0);
}

void SdlSpeaker::go_silent(const std::string& message) {
    const uint64_t heard = heard_ns();
    close();
    silent_ = true;
    wall_anchor_ns_ = heard;
    wall_anchor_time_ = std::chrono::steady_clock::now();
    std::fprintf(stderr, "%s\n", message.c_str());
}

uint64_t SdlSpeaker::handed_ns() const {
    if (segment_rate_hz_ == 0) return segment_start_ns_;
    return segment_start_ns_ + frames_to_ns(segment_frames_, segment_rate_hz_);
}

uint64_t SdlSpeaker::wall_heard_ns() {
    const auto elapsed = std::chrono::steady_clock::now() - wall_anchor_time_;
    const uint64_t heard =
        wall_anchor_ns_ + static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
    const uint64_t handed = handed_ns();
    if (heard <= handed) return heard;
    // Everything handed over has been heard: the wall clock waits for the
    // run here, as a device plays silence while its queue is empty.
    wall_anchor_ns_ = handed;
    wall_anchor_time_ = std::chrono::steady_clock::now();
    return handed;
}

uint64_t SdlSpeaker::queued_ns() {
    if (silent_) return handed_ns() - wall_heard_ns();
    if (device_ == 0) return 0;
    uint64_t bytes = SDL_GetQueuedAudioSize(device_);
    if (stream_) bytes += static_cast<uint64_t>(SDL_AudioStreamAvailable(stream_));
    return frames_to_ns(bytes / BYTES_PER_FRAME, static_cast<uint64_t>(device_rate_hz_));
}

uint64_t SdlSpeaker::heard_ns() {
    if (silent_) return wall_heard_ns();
    const uint64_t handed = handed_ns();
    // The device's own buffer is taken as still to be heard.
    const uint64_t behind = queued_ns() + (device_ != 0 ? device_buffer_ns_ : 0);
    return handed > behind ? handed - behind : 0;
}

void SdlSpeaker::queue_stream_output() {
    const int available = SDL_AudioStreamAvailable(stream_);
    if (available <= 0) return;
    converted_.resize(static_cast<size_t>(available));
    const int got = SDL_AudioStreamGet(stream_, converted_.data(), available);
    if (got > 0) SDL_QueueAudio(device_, converted_.data(), static_cast<Uint32>(got));
}

void SdlSpeaker::queue_converted(std::span<const int16_t> interleaved_stereo, uint32_t rate_hz) {
    if (stream_ && stream_rate_hz_ != rate_hz) {
        SDL_AudioStreamFlush(stream_);
        queue_stream_output();
        SDL_FreeAudioStream(stream_);
        stream_ = nullptr;
    }
    if (!stream_) {
        stream_ = SDL_NewAudioStream(AUDIO_S16SYS, CHANNELS, static_cast<int>(rate_hz), AUDIO_S16SYS, CHANNELS,
                                     device_rate_hz_);
        if (!stream_) return;
        stream_rate_hz_ = rate_hz;
    }
    SDL_AudioStreamPut(stream_, interleaved_stereo.data(), static_cast<int>(interleaved_stereo.size_bytes()));
    queue_stream_output();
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
        if (device_ != 0) queue_converted(interleaved_stereo.first(frames * CHANNELS), rate_hz);
    }

    uint64_t lowest_queued_ns = queued_ns();
    auto progress_time = std::chrono::steady_clock::now();
    for (;;) {
        if (waiting_task_) waiting_task_();
        stop_if_signalled();
        const uint64_t queued = queued_ns();
        if (queued <= QUEUE_TARGET_NS) return;
        const auto now = std::chrono::steady_clock::now();
        if (queued < lowest_queued_ns) {
            lowest_queued_ns = queued;
            progress_time = now;
        } else if (!silent_ && now - progress_time > DEVICE_STALL_LIMIT) {
            go_silent("kelvora: the audio device stopped playing; going on without sound");
            continue;
        }
        SDL_Delay(WAIT_STEP_MS);
    }
}

}  // namespace host
