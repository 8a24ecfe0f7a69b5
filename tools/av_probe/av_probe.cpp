// av_probe: watches a window and records a PulseAudio source, both against
// one monotonic clock, so that when each picture appeared can be set beside
// when its sound was heard.
//
//   av_probe --out DIR [--window NAME] [--source NAME | --no-sound]
//            [--grab-interval-ms MS]
//
// Runs until SIGINT or SIGTERM and writes to DIR:
//   screen.txt       "lo_ns hi_ns hash" each time the picture changes: it
//                    changed after lo_ns and before hi_ns (frame_hash.h); lo_ns
//                    is 0 for the first picture seen in a window
//   sound.raw        the source's sound, 16-bit stereo at 44100 Hz
//   sound-clock.txt  "t_ns frame latency_us": at t_ns the sink played frame
//                    `frame` of sound.raw, with the record latency PulseAudio
//                    reported (negative on a monitor: the sound read is heard
//                    later)
//   events.txt       window found or lost, overflows of the recording
// With --no-sound only the picture is watched (sound.raw and sound-clock.txt
// are not written): on PipeWire the sound is recorded by pw_recorder. Built
// without PulseAudio's client library, the probe has --no-sound only.
// The picture is the largest 4:3 rectangle centred in the window, sampled at
// the centre of each of its 320 x 400 pixels.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#if AV_PROBE_PULSE
#include <pulse/pulseaudio.h>
#endif
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frame_hash/frame_hash.h"
#include "monotonic_clock.h"

namespace {

constexpr uint32_t SOUND_RATE_HZ = 44'100;
constexpr int64_t NS_PER_MS = 1'000'000;
constexpr int64_t WINDOW_CHECK_NS = 100 * NS_PER_MS;

std::atomic<bool> stop_requested{false};

void request_stop(int) { stop_requested = true; }

void sleep_until(int64_t deadline_ns) {
    const timespec ts{static_cast<time_t>(deadline_ns / 1'000'000'000),
                      static_cast<long>(deadline_ns % 1'000'000'000)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

std::FILE* events = nullptr;

void log_event(const char* text) {
    std::fprintf(events, "%lld %s\n", static_cast<long long>(now_ns()), text);
    std::fflush(events);
}

// --- the sound -------------------------------------------------------------

#if AV_PROBE_PULSE

struct Recording {
    pa_threaded_mainloop* mainloop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    std::string source;
    std::FILE* sound = nullptr;
    std::FILE* clock = nullptr;
    uint64_t frames = 0;  // frames written to sound.raw
    bool stopping = false;
    bool failed = false;
};

constexpr size_t BYTES_PER_FRAME = 4;

// Notes where the sink is now: the next frame to be read is `frames`, and a
// record latency of L means it was played L ago (a monitor reports it as
// negative: it is played -L from now).
void note_clock(Recording& recording) {
    pa_usec_t latency_us = 0;
    int negative = 0;
    if (pa_stream_get_latency(recording.stream, &latency_us, &negative) != 0) return;
    const int64_t signed_us =
        negative ? -static_cast<int64_t>(latency_us) : static_cast<int64_t>(latency_us);
    const double playing_frame =
        static_cast<double>(recording.frames) + signed_us * (SOUND_RATE_HZ / 1e6);
    std::fprintf(recording.clock, "%lld %.1f %lld\n", static_cast<long long>(now_ns()),
                 playing_frame, static_cast<long long>(signed_us));
}

void on_read(pa_stream* stream, size_t, void* user) {
    Recording& recording = *static_cast<Recording*>(user);
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size(stream) > 0) {
        if (pa_stream_peek(stream, &data, &bytes) != 0 || bytes == 0) break;
        if (data != nullptr) {
            std::fwrite(data, 1, bytes, recording.sound);
        } else {
            // A hole: keep the frame count true with silence.
            const std::vector<char> zeros(bytes);
            std::fwrite(zeros.data(), 1, bytes, recording.sound);
            log_event("recording-hole");
        }
        recording.frames += bytes / BYTES_PER_FRAME;
        pa_stream_drop(stream);
    }
    note_clock(recording);
}

void on_overflow(pa_stream*, void*) { log_event("recording-overflow"); }

void on_stream_state(pa_stream* stream, void* user) {
    Recording& recording = *static_cast<Recording*>(user);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && !recording.stopping) {
        recording.failed = true;
        log_event("recording-ended");
    }
    pa_threaded_mainloop_signal(recording.mainloop, 0);
}

void on_context_state(pa_context* context, void* user) {
    Recording& recording = *static_cast<Recording*>(user);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, SOUND_RATE_HZ, 2};
        recording.stream = pa_stream_new(context, "av_probe", &spec, nullptr);
        pa_stream_set_read_callback(recording.stream, on_read, &recording);
        pa_stream_set_overflow_callback(recording.stream, on_overflow, &recording);
        pa_stream_set_state_callback(recording.stream, on_stream_state, &recording);
        // The buffer sizes are left to the server, as a plain recorder
        // (parec) leaves them: the times come from the latency reports, not
        // from when the data arrives.
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING |
                                                          PA_STREAM_AUTO_TIMING_UPDATE);
        const char* source = recording.source.empty() ? nullptr : recording.source.c_str();
        if (pa_stream_connect_record(recording.stream, source, nullptr, flags) != 0) {
            recording.failed = true;
        }
    } else if ((state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) &&
               !recording.stopping) {
        recording.failed = true;
        log_event("recording-server-lost");
    }
    pa_threaded_mainloop_signal(recording.mainloop, 0);
}

bool start_recording(Recording& recording) {
    recording.mainloop = pa_threaded_mainloop_new();
    recording.context =
        pa_context_new(pa_threaded_mainloop_get_api(recording.mainloop), "av_probe");
    pa_context_set_state_callback(recording.context, on_context_state, &recording);
    if (pa_context_connect(recording.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) != 0) {
        return false;
    }
    return pa_threaded_mainloop_start(recording.mainloop) == 0;
}

void stop_recording(Recording& recording) {
    pa_threaded_mainloop_lock(recording.mainloop);
    recording.stopping = true;
    if (recording.stream) pa_stream_disconnect(recording.stream);
    pa_context_disconnect(recording.context);
    pa_threaded_mainloop_unlock(recording.mainloop);
    pa_threaded_mainloop_stop(recording.mainloop);
    if (recording.stream) pa_stream_unref(recording.stream);
    pa_context_unref(recording.context);
    pa_threaded_mainloop_free(recording.mainloop);
}
#else
// Built without PulseAudio's client library: the picture only (--no-sound).
struct Recording {
    std::string source;
    std::FILE* sound = nullptr;
    std::FILE* clock = nullptr;
    bool failed = false;
};

bool start_recording(Recording&) { return false; }

void stop_recording(Recording&) {}
#endif

// --- the picture ------------------------------------------------------------

bool x_error_seen = false;

int note_x_error(Display*, XErrorEvent*) {
    x_error_seen = true;
    return 0;
}

Window find_window(Display* display, Window parent, const char* name) {
    Window root = 0;
    Window parent_of = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &parent_of, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        char* title = nullptr;
        if (XFetchName(display, children[i], &title) && title) {
            if (std::strcmp(title, name) == 0) found = children[i];
            XFree(title);
        }
        if (found == 0) found = find_window(display, children[i], name);
    }
    if (children) XFree(children);
    return found;
}

struct Area {
    int x = 0;  // of the window, on the root window
    int y = 0;
    int width = 0;
    int height = 0;
};

// Where the window shows on the screen; false when it is gone or hidden.
bool window_area(Display* display, Window window, Area& area) {
    x_error_seen = false;
    XWindowAttributes attributes{};
    const bool got = XGetWindowAttributes(display, window, &attributes);
    Window child = 0;
    if (got) {
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &area.x, &area.y,
                              &child);
    }
    XSync(display, False);
    area.width = attributes.width;
    area.height = attributes.height;
    return got && !x_error_seen && attributes.map_state == IsViewable && area.width > 0 &&
           area.height > 0;
}

class Grabber {
  public:
    explicit Grabber(Display* display) : display_(display) {}
    ~Grabber() { release(); }

    // Takes the area's pixels off the screen and samples the 4:3 picture in
    // it: 320 x 400 pixels as 0xRRGGBB, rows from the top.
    bool grab(const Area& area, std::vector<uint32_t>& picture) {
        if (!image_ || area.width != image_->width || area.height != image_->height) {
            release();
            if (!allocate(area.width, area.height)) return false;
            place_samples(area.width, area.height);
        }
        x_error_seen = false;
        if (!XShmGetImage(display_, DefaultRootWindow(display_), image_, area.x, area.y,
                          AllPlanes) ||
            x_error_seen) {
            return false;
        }
        picture.resize(sample_x_.size() * sample_y_.size());
        uint32_t* pixel = picture.data();
        const bool direct = image_->bits_per_pixel == 32 && image_->byte_order == LSBFirst;
        for (const int y : sample_y_) {
            const char* row = image_->data + ptrdiff_t{y} * image_->bytes_per_line;
            for (const int x : sample_x_) {
                uint32_t value = 0;
                if (direct) {
                    std::memcpy(&value, row + ptrdiff_t{x} * 4, sizeof value);
                } else {
                    value = static_cast<uint32_t>(XGetPixel(image_, x, y));
                }
                *pixel++ = value & 0xffffff;
            }
        }
        return true;
    }

  private:
    bool allocate(int width, int height) {
        const int screen = DefaultScreen(display_);
        image_ =
            XShmCreateImage(display_, DefaultVisual(display_, screen),
                            DefaultDepth(display_, screen), ZPixmap, nullptr, &shm_, width, height);
        if (!image_) return false;
        shm_.shmid = shmget(IPC_PRIVATE, size_t(image_->bytes_per_line) * height, IPC_CREAT | 0600);
        if (shm_.shmid < 0) {
            XDestroyImage(image_);
            image_ = nullptr;
            return false;
        }
        shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
        shm_.readOnly = False;
        XShmAttach(display_, &shm_);
        XSync(display_, False);
        // Marked for removal at once: it goes when both sides let go.
        shmctl(shm_.shmid, IPC_RMID, nullptr);
        return true;
    }

    // The window pixel at the centre of each picture pixel, in the largest
    // centred 4:3 rectangle, as the window shows the picture.
    void place_samples(int window_width, int window_height) {
        int width = window_width;
        int height = window_width * 3 / 4;
        if (height > window_height) {
            height = window_height;
            width = window_height * 4 / 3;
        }
        const int left = (window_width - width) / 2;
        const int top = (window_height - height) / 2;
        sample_x_.resize(frame_hash::PICTURE_WIDTH);
        sample_y_.resize(frame_hash::PICTURE_HEIGHT);
        for (int x = 0; x < frame_hash::PICTURE_WIDTH; ++x) {
            sample_x_[x] = left + (2 * x + 1) * width / (2 * frame_hash::PICTURE_WIDTH);
        }
        for (int y = 0; y < frame_hash::PICTURE_HEIGHT; ++y) {
            sample_y_[y] = top + (2 * y + 1) * height / (2 * frame_hash::PICTURE_HEIGHT);
        }
    }

    void release() {
        if (!image_) return;
        XShmDetach(display_, &shm_);
        XSync(display_, False);
        image_->data = nullptr;
        XDestroyImage(image_);
        shmdt(shm_.shmaddr);
        image_ = nullptr;
    }

    Display* display_;
    XImage* image_ = nullptr;
    XShmSegmentInfo shm_{};
    std::vector<int> sample_x_;
    std::vector<int> sample_y_;
};

// Grabs the named window's picture every interval until asked to stop and
// writes a line to `screen` each time it changes.
void watch_window(Display* display, const std::string& window_name, double grab_interval_ms,
                  std::FILE* screen) {
    Grabber grabber(display);
    const auto interval_ns = static_cast<int64_t>(grab_interval_ms * NS_PER_MS);
    Window window = 0;
    Area area;
    int64_t next_window_check_ns = 0;
    int64_t previous_start_ns = 0;
    std::vector<uint32_t> picture;
    std::vector<uint32_t> previous_picture;
    bool have_previous = false;
    int64_t next_grab_ns = now_ns();
    while (!stop_requested) {
        const int64_t start_ns = now_ns();
        if (start_ns >= next_window_check_ns) {
            next_window_check_ns = start_ns + WINDOW_CHECK_NS;
            if (window == 0) {
                window = find_window(display, DefaultRootWindow(display), window_name.c_str());
            }
            if (window != 0 && !window_area(display, window, area)) {
                window = 0;
                have_previous = false;
                log_event("window-lost");
            } else if (window != 0 && !have_previous) {
                log_event("window-found");
            }
        }
        if (window != 0 && grabber.grab(area, picture)) {
            const int64_t end_ns = now_ns();
            if (!have_previous || picture != previous_picture) {
                const uint64_t hash = frame_hash::hash_picture([&picture](int x, int y) {
                    return picture[size_t(y) * frame_hash::PICTURE_WIDTH + size_t(x)];
                });
                std::fprintf(screen, "%lld %lld %016llx\n",
                             static_cast<long long>(have_previous ? previous_start_ns : 0),
                             static_cast<long long>(end_ns), static_cast<unsigned long long>(hash));
                std::fflush(screen);
                previous_picture.swap(picture);
            }
            previous_start_ns = start_ns;
            have_previous = true;
        }
        next_grab_ns += interval_ns;
        // After a stall the grabs go on from now rather than catch up.
        if (next_grab_ns < now_ns()) next_grab_ns = now_ns();
        sleep_until(next_grab_ns);
    }
}

int usage() {
    std::fprintf(stderr,
                 "usage: av_probe --out DIR [--window NAME] [--source NAME | --no-sound] "
                 "[--grab-interval-ms MS]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path out;
    std::string window_name = "KELVORA";
    Recording recording;
    double grab_interval_ms = 2;
    bool record_sound = true;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool has_value = i + 1 < argc;
        if (argument == "--out" && has_value) {
            out = argv[++i];
        } else if (argument == "--window" && has_value) {
            window_name = argv[++i];
        } else if (argument == "--source" && has_value) {
            recording.source = argv[++i];
        } else if (argument == "--no-sound") {
            record_sound = false;
        } else if (argument == "--grab-interval-ms" && has_value) {
            grab_interval_ms = std::atof(argv[++i]);
            if (grab_interval_ms <= 0) return usage();
        } else {
            return usage();
        }
    }
    if (out.empty()) return usage();
    if (record_sound && !AV_PROBE_PULSE) {
        std::fprintf(stderr, "av_probe: built without PulseAudio, so only with --no-sound\n");
        return 2;
    }

    std::signal(SIGINT, request_stop);
    std::signal(SIGTERM, request_stop);
    events = std::fopen((out / "events.txt").c_str(), "w");
    std::FILE* screen = std::fopen((out / "screen.txt").c_str(), "w");
    if (record_sound) {
        recording.sound = std::fopen((out / "sound.raw").c_str(), "wb");
        recording.clock = std::fopen((out / "sound-clock.txt").c_str(), "w");
    }
    if (!events || !screen || (record_sound && (!recording.sound || !recording.clock))) {
        std::fprintf(stderr, "av_probe: cannot write to %s\n", out.c_str());
        return 1;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display || !XShmQueryExtension(display)) {
        std::fprintf(stderr, "av_probe: no X display with the shared-memory extension\n");
        return 1;
    }
    XSetErrorHandler(note_x_error);
    if (record_sound && !start_recording(recording)) {
        std::fprintf(stderr, "av_probe: cannot reach the sound server\n");
        return 1;
    }

    watch_window(display, window_name, grab_interval_ms, screen);

    std::fclose(screen);
    if (record_sound) {
        stop_recording(recording);
        std::fclose(recording.sound);
        std::fclose(recording.clock);
    }
    std::fclose(events);
    XCloseDisplay(display);
    return recording.failed ? 1 : 0;
}
