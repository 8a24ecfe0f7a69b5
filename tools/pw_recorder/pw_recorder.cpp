// pw_recorder: records a PipeWire sink's monitor through PipeWire's own
// stream API, each graph cycle stamped with the driver's clock, so that when
// the sink played each recorded frame is known to the sample. (The pulse
// protocol's latency reports on PipeWire stray by tens of ms, and a
// recording through pipewire-pulse loses sound when a player falls behind.)
//
//   pw_recorder --out DIR [--sink NAME] [--click]
//
// Runs until SIGINT or SIGTERM and writes to DIR:
//   sound.raw        the monitor's sound, 16-bit stereo at the graph's rate
//                    (44100 Hz on the window check's server)
//   sound-clock.txt  "t_ns frame ticks delay frames" for each buffer: at t_ns
//                    (the start of the graph cycle the sink played it in, on
//                    CLOCK_MONOTONIC, from the driver) the sink played frame
//                    `frame` of sound.raw; ticks is the driver's clock
//                    position then, delay the latency PipeWire reports from
//                    the sink to this recorder (both in frames), frames the
//                    buffer's size. A sink that drives the graph hands its
//                    monitor in each cycle what it played in the one before,
//                    so each buffer carries the previous cycle's time.
//   events.txt       the stream's states, the rate, and cycles the recorder
//                    missed (filled with silence, so frames keep their place)
// --click checks the recorder's clock: it also plays a click into the sink
// every half second and writes "click T_NS" to events.txt with the time
// PipeWire's clock gives for when the sink plays it (the cycle's start, the
// stream's delay and what it has queued), to set beside where the
// recording's clock puts it.
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "monotonic_clock.h"

namespace {

constexpr uint32_t SOUND_RATE_HZ = 44'100;
constexpr uint32_t CHANNELS = 2;

std::atomic<bool> stop_requested{false};

void request_stop(int) { stop_requested = true; }

// A ring from one producer (the graph's thread) to one consumer (the thread
// that writes the files); a full ring drops what does not fit and says so.
template <typename T>
class Ring {
  public:
    explicit Ring(size_t capacity) : items_(capacity) {}

    bool push(const T* items, size_t count) {
        const size_t head = head_.load(std::memory_order_relaxed);
        const size_t tail = tail_.load(std::memory_order_acquire);
        if (items_.size() - (head - tail) < count) return false;
        for (size_t i = 0; i < count; ++i) items_[(head + i) % items_.size()] = items[i];
        head_.store(head + count, std::memory_order_release);
        return true;
    }

    bool push_zeros(size_t count) {
        const size_t head = head_.load(std::memory_order_relaxed);
        const size_t tail = tail_.load(std::memory_order_acquire);
        if (items_.size() - (head - tail) < count) return false;
        for (size_t i = 0; i < count; ++i) items_[(head + i) % items_.size()] = T{};
        head_.store(head + count, std::memory_order_release);
        return true;
    }

    // Hands what is there to `sink(pointer, count)` in at most two pieces.
    template <typename Sink>
    void drain(Sink&& sink) {
        const size_t tail = tail_.load(std::memory_order_relaxed);
        const size_t head = head_.load(std::memory_order_acquire);
        size_t count = head - tail;
        const size_t start = tail % items_.size();
        const size_t first = std::min(count, items_.size() - start);
        if (first > 0) sink(&items_[start], first);
        if (count > first) sink(&items_[0], count - first);
        tail_.store(head, std::memory_order_release);
    }

  private:
    std::vector<T> items_;
    std::atomic<size_t> head_{0};
    std::atomic<size_t> tail_{0};
};

struct Cycle {
    int64_t time_ns;
    uint64_t first_frame;  // of sound.raw, in this cycle's buffer
    uint64_t ticks;
    int64_t delay;
    uint32_t frames;
    uint32_t rate;    // of ticks and delay, per second
    uint64_t missed;  // frames the recorder did not get before this cycle
};

struct Recorder {
    pw_thread_loop* loop = nullptr;
    pw_stream* stream = nullptr;
    spa_hook listener{};
    Ring<int16_t> samples{size_t{SOUND_RATE_HZ} * CHANNELS * 20};
    Ring<Cycle> cycles{1 << 14};
    std::vector<int16_t> converted;
    uint64_t frames = 0;  // recorded so far (with the silence for missed cycles)
    bool have_cycle = false;
    int64_t last_time_ns = 0;  // the previous cycle's start
    uint64_t last_ticks = 0;   // and clock position
    uint32_t last_frames = 0;  // and buffer size
    std::atomic<bool> overrun{false};
    std::atomic<int> state{PW_STREAM_STATE_UNCONNECTED};
    std::atomic<bool> failed{false};
};

int16_t to_s16(float sample) {
    // Sound that came in as 16-bit passes through the float graph as n/32768.
    const float scaled = std::nearbyint(sample * 32768.0f);
    return static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

void on_process(void* user) {
    Recorder& recorder = *static_cast<Recorder*>(user);
    pw_buffer* buffer = pw_stream_dequeue_buffer(recorder.stream);
    if (!buffer) return;
    pw_time time{};
    pw_stream_get_time_n(recorder.stream, &time, sizeof time);
    const spa_data& data = buffer->buffer->datas[0];
    const uint32_t offset = std::min(data.chunk->offset, data.maxsize);
    const uint32_t bytes = std::min(data.chunk->size, data.maxsize - offset);
    const uint32_t frames = bytes / (sizeof(float) * CHANNELS);

    // The sink drives the graph, and a driver's monitor carries in each
    // cycle what the sink played in the cycle before: the buffer is stamped
    // with that cycle's start and position (the first, with an estimate).
    const uint32_t rate = time.rate.num ? time.rate.denom / time.rate.num : 0;
    Cycle cycle{time.now, recorder.frames, time.ticks, time.delay, frames, rate, 0};
    if (recorder.have_cycle) {
        cycle.time_ns = recorder.last_time_ns;
        cycle.ticks = recorder.last_ticks;
    } else if (rate) {
        cycle.time_ns -= int64_t{frames} * 1'000'000'000 / rate;
        cycle.ticks -= std::min<uint64_t>(cycle.ticks, frames);
    }
    // A cycle missed between two of one size: its frames become silence, so
    // the frames after it keep their place. (Where the size changes, the
    // position may step by either size, with no sound missed.)
    const uint64_t expected = recorder.last_ticks + recorder.last_frames;
    if (recorder.have_cycle && frames == recorder.last_frames && time.ticks > expected &&
        time.ticks - expected < uint64_t{SOUND_RATE_HZ} * 10) {
        cycle.missed = time.ticks - expected;
        if (!recorder.samples.push_zeros(cycle.missed * CHANNELS)) recorder.overrun = true;
        recorder.frames += cycle.missed;
        cycle.first_frame = recorder.frames;
    }
    recorder.have_cycle = true;
    recorder.last_time_ns = time.now;
    recorder.last_ticks = time.ticks;
    recorder.last_frames = frames;

    recorder.converted.resize(size_t{frames} * CHANNELS);
    const auto* samples =
        data.data ? reinterpret_cast<const float*>(static_cast<const uint8_t*>(data.data) + offset)
                  : nullptr;
    for (size_t i = 0; i < recorder.converted.size(); ++i) {
        recorder.converted[i] = samples ? to_s16(samples[i]) : 0;
    }
    if (!recorder.samples.push(recorder.converted.data(), recorder.converted.size()) ||
        !recorder.cycles.push(&cycle, 1)) {
        recorder.overrun = true;
    }
    recorder.frames += frames;
    pw_stream_queue_buffer(recorder.stream, buffer);
}

void on_state_changed(void* user, pw_stream_state, pw_stream_state state, const char*) {
    Recorder& recorder = *static_cast<Recorder*>(user);
    recorder.state = state;
    if (state == PW_STREAM_STATE_ERROR) recorder.failed = true;
}

const pw_stream_events stream_events = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = on_state_changed;
    events.process = on_process;
    return events;
}();

// The click player: a playback stream into the same sink.
struct Clicker {
    pw_stream* stream = nullptr;
    spa_hook listener{};
    uint64_t written = 0;  // frames played so far
    Ring<int64_t> clicks{256};
};

constexpr uint64_t CLICK_EVERY_FRAMES = SOUND_RATE_HZ / 2;

void on_click_process(void* user) {
    Clicker& clicker = *static_cast<Clicker*>(user);
    pw_buffer* buffer = pw_stream_dequeue_buffer(clicker.stream);
    if (!buffer) return;
    pw_time time{};
    pw_stream_get_time_n(clicker.stream, &time, sizeof time);
    spa_data& data = buffer->buffer->datas[0];
    if (!data.data) {
        pw_stream_queue_buffer(clicker.stream, buffer);
        return;
    }
    uint32_t frames = data.maxsize / (sizeof(float) * CHANNELS);
    if (buffer->requested) frames = std::min<uint32_t>(frames, buffer->requested);
    auto* samples = static_cast<float*>(data.data);
    std::fill(samples, samples + size_t{frames} * CHANNELS, 0.0f);
    const uint64_t next_click =
        (clicker.written + CLICK_EVERY_FRAMES - 1) / CLICK_EVERY_FRAMES * CLICK_EVERY_FRAMES;
    if (next_click < clicker.written + frames && next_click > 0) {
        const uint64_t at = next_click - clicker.written;
        samples[at * CHANNELS] = samples[at * CHANNELS + 1] = 0.5f;
        // This buffer plays after what is queued and the path's delay.
        const uint64_t queued = time.queued / (sizeof(float) * CHANNELS) + time.buffered;
        const uint64_t ahead = uint64_t(std::max<int64_t>(time.delay, 0)) + queued + at;
        const int64_t rate = time.rate.num ? time.rate.denom / time.rate.num : SOUND_RATE_HZ;
        const int64_t played_ns = time.now + int64_t(ahead) * 1'000'000'000 / rate;
        clicker.clicks.push(&played_ns, 1);
    }
    clicker.written += frames;
    data.chunk->offset = 0;
    data.chunk->stride = sizeof(float) * CHANNELS;
    data.chunk->size = frames * sizeof(float) * CHANNELS;
    pw_stream_queue_buffer(clicker.stream, buffer);
}

const pw_stream_events click_events = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.process = on_click_process;
    return events;
}();

const spa_pod* stereo_format(spa_pod_builder& builder) {
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.rate = SOUND_RATE_HZ;
    info.channels = CHANNELS;
    info.position[0] = SPA_AUDIO_CHANNEL_FL;
    info.position[1] = SPA_AUDIO_CHANNEL_FR;
    return spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info);
}

bool start_clicks(Recorder& recorder, Clicker& clicker, const std::string& sink) {
    pw_thread_loop_lock(recorder.loop);
    pw_properties* props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY,
                                             "Playback", PW_KEY_NODE_NAME, "pw_recorder_click",
                                             PW_KEY_TARGET_OBJECT, sink.c_str(), nullptr);
    clicker.stream = pw_stream_new_simple(pw_thread_loop_get_loop(recorder.loop),
                                          "pw_recorder_click", props, &click_events, &clicker);
    uint8_t pod_buffer[1024];
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, pod_buffer, sizeof pod_buffer);
    const spa_pod* params[1] = {stereo_format(builder)};
    const auto flags = static_cast<pw_stream_flags>(
        PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
    const bool connected = clicker.stream && pw_stream_connect(clicker.stream, PW_DIRECTION_OUTPUT,
                                                               PW_ID_ANY, flags, params, 1) == 0;
    pw_thread_loop_unlock(recorder.loop);
    return connected;
}

bool start(Recorder& recorder, const std::string& sink) {
    recorder.loop = pw_thread_loop_new("pw_recorder", nullptr);
    if (!recorder.loop) return false;
    pw_properties* props = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE,
        "Production", PW_KEY_STREAM_CAPTURE_SINK, "true", PW_KEY_NODE_NAME, "pw_recorder",
        PW_KEY_TARGET_OBJECT, sink.c_str(), PW_KEY_NODE_DONT_RECONNECT, "true", nullptr);
    recorder.stream = pw_stream_new_simple(pw_thread_loop_get_loop(recorder.loop), "pw_recorder",
                                           props, &stream_events, &recorder);
    if (!recorder.stream) return false;

    uint8_t pod_buffer[1024];
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, pod_buffer, sizeof pod_buffer);
    const spa_pod* params[1] = {stereo_format(builder)};
    const auto flags = static_cast<pw_stream_flags>(
        PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
    if (pw_stream_connect(recorder.stream, PW_DIRECTION_INPUT, PW_ID_ANY, flags, params, 1) != 0) {
        return false;
    }
    return pw_thread_loop_start(recorder.loop) == 0;
}

void stop(Recorder& recorder, Clicker& clicker) {
    pw_thread_loop_stop(recorder.loop);
    if (clicker.stream) pw_stream_destroy(clicker.stream);
    pw_stream_destroy(recorder.stream);
    pw_thread_loop_destroy(recorder.loop);
}

int usage() {
    std::fprintf(stderr, "usage: pw_recorder --out DIR [--sink NAME] [--click]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path out;
    std::string sink = "kelvora_check";
    bool click = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool has_value = i + 1 < argc;
        if (argument == "--out" && has_value) {
            out = argv[++i];
        } else if (argument == "--sink" && has_value) {
            sink = argv[++i];
        } else if (argument == "--click") {
            click = true;
        } else {
            return usage();
        }
    }
    if (out.empty()) return usage();

    std::signal(SIGINT, request_stop);
    std::signal(SIGTERM, request_stop);
    std::FILE* events = std::fopen((out / "events.txt").c_str(), "w");
    std::FILE* sound = std::fopen((out / "sound.raw").c_str(), "wb");
    std::FILE* clock = std::fopen((out / "sound-clock.txt").c_str(), "w");
    if (!events || !sound || !clock) {
        std::fprintf(stderr, "pw_recorder: cannot write to %s\n", out.c_str());
        return 1;
    }
    pw_init(&argc, &argv);
    Recorder recorder;
    Clicker clicker;
    if (!start(recorder, sink) || (click && !start_clicks(recorder, clicker, sink))) {
        std::fprintf(stderr, "pw_recorder: cannot reach PipeWire\n");
        return 1;
    }

    int last_state = PW_STREAM_STATE_UNCONNECTED;
    uint32_t last_rate = 0;
    bool overrun_told = false;
    const auto write_cycles = [&](const Cycle* cycles, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            const Cycle& c = cycles[i];
            if (c.rate != last_rate) {
                std::fprintf(events, "%lld rate %u\n", static_cast<long long>(c.time_ns), c.rate);
                last_rate = c.rate;
            }
            if (c.missed) {
                std::fprintf(events, "%lld missed %llu frames\n", static_cast<long long>(c.time_ns),
                             static_cast<unsigned long long>(c.missed));
            }
            // The buffer's first frame left the sink `delay` before the cycle.
            std::fprintf(clock, "%lld %lld %llu %lld %u\n", static_cast<long long>(c.time_ns),
                         static_cast<long long>(c.first_frame) + c.delay,
                         static_cast<unsigned long long>(c.ticks), static_cast<long long>(c.delay),
                         c.frames);
        }
    };
    const auto write_clicks = [&](const int64_t* played_ns, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            std::fprintf(events, "%lld click %lld\n", static_cast<long long>(now_ns()),
                         static_cast<long long>(played_ns[i]));
        }
    };
    const auto write_samples = [&](const int16_t* samples, size_t count) {
        std::fwrite(samples, sizeof *samples, count, sound);
    };
    while (!stop_requested && !recorder.failed) {
        timespec pause{0, 50'000'000};
        nanosleep(&pause, nullptr);
        // Samples first: a cycle's line never names frames not yet written.
        recorder.samples.drain(write_samples);
        recorder.cycles.drain(write_cycles);
        clicker.clicks.drain(write_clicks);
        const int state = recorder.state;
        if (state != last_state) {
            std::fprintf(events, "%lld state %s\n", static_cast<long long>(now_ns()),
                         pw_stream_state_as_string(static_cast<pw_stream_state>(state)));
            last_state = state;
        }
        if (recorder.overrun && !overrun_told) {
            std::fprintf(events, "%lld overrun: the files lost sound\n",
                         static_cast<long long>(now_ns()));
            overrun_told = true;
        }
        std::fflush(events);
    }
    stop(recorder, clicker);
    recorder.samples.drain(write_samples);
    recorder.cycles.drain(write_cycles);
    std::fclose(sound);
    std::fclose(clock);
    std::fclose(events);
    pw_deinit();
    return recorder.failed || recorder.overrun ? 1 : 0;
}
