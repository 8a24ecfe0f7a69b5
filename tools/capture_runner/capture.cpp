/*
 * Runs the demo on the emulated PC with a console, display and speaker that record what they are
 * given instead of presenting it. Those three and a hook on the timer's ports report to one
 * Recorder, which holds references to the options and the result and adds events to the timeline
 * as it sees them. run_capture builds these objects, powers the machine on, and only then installs
 * the hook and starts the demo. The run ends by an exception or a plain return, after which the
 * totals are filled in and the text files written. The two text functions work from a finished
 * result alone.
 */
#include "capture_runner/capture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <optional>

#include "host/stereo_resampler.h"
#include "frame_hash/frame_hash.h"
#include "host/cp437.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/gf1.h"
#include "pc/machine.h"
#include "pc/pit.h"
#include "pc/ports.h"
#include "pc/vga.h"
#include "player/player_state.h"
#include "png/png_writer.h"
#include "shell/run_demo.h"
#include "wav/wav_writer.h"

namespace capture {
namespace {

// The card's rate comes with each block of sound, while the file has this one rate throughout, so
// CaptureSpeaker resamples before writing.
constexpr uint32_t WAV_RATE_HZ = 44'100;
// How far ahead of a requested time a frame counts as the one requested.
const uint64_t FRAME_PERIOD_NS = pc::vga_retrace_start_ns(1) - pc::vga_retrace_start_ns(0);

// Thrown from Recorder::observe inside a display or speaker callback, it unwinds through
// shell::run_demo to the handler in run_capture.
struct TimeLimitReached {};

// Everything the runner observes, shared by its console, display and speaker.
struct Recorder {
    // Both references point at objects of run_capture's call and have to outlive the recorder.
    const CaptureOptions& options;
    CaptureResult& result;
    // Only a change is recorded, so a cue of 0 at the start leaves no event; the same goes for the
    // default divisor below.
    uint8_t last_cue = 0;
    uint32_t last_divisor = pc::PIT_DEFAULT_DIVISOR;
    bool cue_frame_due = false;
    // Index into requested_times, which must be sorted ascending: the entries before it are
    // already served.
    size_t next_requested_frame = 0;
    std::vector<uint64_t> requested_times{};
    std::ofstream* frame_hashes = nullptr;

    // The cue is looked at whenever the card hands over sound (every few
    // milliseconds of virtual time), at every frame and at every write to
    // the timer.
    void observe() {
        // The cue comes before the limit check, so a change first seen at the moment the limit is
        // reached still gets into the timeline.
        observe_cue();
        if (options.time_limit_ns != 0 && pc::now_ns() >= options.time_limit_ns) {
            throw TimeLimitReached{};
        }
    }

    void observe_cue() {
        if (player::music_sync == last_cue) return;
        last_cue = player::music_sync;
        result.timeline.push_back({TimelineEvent::Kind::cue, pc::now_ns(), last_cue});
        if (options.frames_at_cue_changes) cue_frame_due = true;
    }

    // The timer's rate tells when the player starts and stops; it is looked
    // at on every write to the timer, so that a start and stop close together
    // (an error exit) are both seen, and the last cue before the stop.
    void observe_timer() {
        // This calls observe_cue and not observe, so the time limit is never thrown out of a port
        // write.
        observe_cue();
        if (pc::pit_divisor() == last_divisor) return;
        last_divisor = pc::pit_divisor();
        result.timeline.push_back({TimelineEvent::Kind::timer_divisor, pc::now_ns(), last_divisor});
    }

    // Changes nothing, so wants_frames and show_frame can both ask about the same frame;
    // show_frame alone marks requests as served.
    bool frame_wanted() const {
        if (options.output_directory.empty()) return false;
        if (cue_frame_due) return true;
        // A request is due from half a period before its time. With a period of 14 ms, say, a
        // request for 1000 ms is met by the first frame at 993 ms or later.
        return next_requested_frame < requested_times.size() &&
               requested_times[next_requested_frame] <= pc::now_ns() + FRAME_PERIOD_NS / 2;
    }
};

class CaptureConsole final : public pc::Console {
public:
    explicit CaptureConsole(std::string_view keys) {
        for (const char key : keys) keys_.push_back(pc::KeyStroke{static_cast<uint8_t>(key), 0});
    }
    void write_text(std::string_view cp437) override { text.append(cp437); }
    void clear_text_screen() override { text.clear(); }
    std::optional<pc::KeyStroke> wait_key() override {
        // With the scripted keys used up there is no key to give; main describes the host_stopped
        // ending as this case.
        if (keys_.empty()) return std::nullopt;
        const pc::KeyStroke key = keys_.front();
        keys_.pop_front();
        return key;
    }
    std::string text;

private:
    std::deque<pc::KeyStroke> keys_;
};

class CaptureDisplay final : public pc::Display {
public:
    explicit CaptureDisplay(Recorder& recorder) : recorder_(recorder) {}
    void graphics_mode_set() override {
        recorder_.result.timeline.push_back(
            {TimelineEvent::Kind::graphics_mode, pc::now_ns(), 0});
    }
    void text_mode_set() override {
        recorder_.result.timeline.push_back({TimelineEvent::Kind::text_mode, pc::now_ns(), 0});
    }
    bool wants_frames() const override {
        // Observing first lets a cue change noticed here set cue_frame_due in time for this very
        // frame. It also means that this const query can add events or throw.
        recorder_.observe();
        return recorder_.frame_hashes != nullptr || recorder_.frame_wanted();
    }
    void show_frame(const pc::Frame& frame) override {
        // Hashing comes before the early return below because it covers frames that are not saved
        // as PNG.
        if (recorder_.frame_hashes != nullptr) write_hash(frame);
        // Asked again because wants_frames also says yes when only hashes are needed.
        if (!recorder_.frame_wanted()) return;
        recorder_.cue_frame_due = false;
        // One picture serves every request it is close enough to. With a period of 14 ms, a frame
        // at 998 ms reaches to 1005 ms, so requests for 1000 and 1003 ms are both passed and one
        // PNG is written.
        while (recorder_.next_requested_frame < recorder_.requested_times.size() &&
               recorder_.requested_times[recorder_.next_requested_frame] <=
                   frame.time_ns + FRAME_PERIOD_NS / 2) {
            ++recorder_.next_requested_frame;
        }
        char name[64];
        // The zero padding makes names sort in frame order: frame 42 at 0.6 s becomes
        // frame-000042-000.600s.png.
        std::snprintf(name, sizeof name, "frame-%06llu-%07.3fs.png",
                      static_cast<unsigned long long>(frame.frame_number),
                      static_cast<double>(frame.time_ns) / 1e9);
        png_file::write_frame_png((recorder_.options.output_directory / name).string(), frame,
                                  false);
        recorder_.result.timeline.push_back({TimelineEvent::Kind::frame_saved, frame.time_ns,
                                             static_cast<uint32_t>(frame.frame_number)});
    }

private:
    void write_hash(const pc::Frame& frame) {
        const uint64_t hash = frame_hash::hash_picture([&frame](int x, int y) {
            // Scales the 400 picture rows to the frame's own. In a 200-row frame, y 0 and 1 both
            // read row 0 and y 399 reads row 199; a 400-row frame maps one to one. Columns are not
            // scaled.
            const size_t row = size_t(y) * frame.height / frame_hash::PICTURE_HEIGHT;
            const uint8_t* pixel = &frame.rgb[(row * frame.width + size_t(x)) * 3];
            return uint32_t{pixel[0]} << 16 | uint32_t{pixel[1]} << 8 | pixel[2];
        });
        *recorder_.frame_hashes << frame.frame_number << ' ' << frame.time_ns << ' ' << std::hex
                                << hash << std::dec << '\n';
    }

    Recorder& recorder_;
};

class CaptureSpeaker final : public pc::Speaker {
public:
    CaptureSpeaker(Recorder& recorder, wav::WavWriter* wav) : recorder_(recorder), wav_(wav) {}
    void play(std::span<const int16_t> interleaved_stereo, uint32_t rate_hz) override {
        // Two samples make one stereo frame; the count and the peak are taken at the card's own
        // rate, before resampling.
        recorder_.result.sound_frames += interleaved_stereo.size() / 2;
        for (const int16_t sample : interleaved_stereo) {
            // Widened before the absolute value is taken, so -32768 gives 32768, which an int16_t
            // cannot hold.
            recorder_.result.peak_amplitude =
                std::max<int64_t>(recorder_.result.peak_amplitude, std::abs(int64_t{sample}));
        }
        if (wav_ != nullptr) {
            // Clearing a vector keeps its capacity, so the buffer's storage is reused from block
            // to block.
            converted_.clear();
            resampler_.convert(interleaved_stereo, rate_hz, converted_);
            wav_->write(converted_);
        }
        // Comes last because it may throw: by then this block is counted and written.
        recorder_.observe();
    }

private:
    Recorder& recorder_;
    // Null when no sound file is wanted; the sound is still counted and measured.
    wav::WavWriter* wav_;
    host::StereoResampler resampler_{WAV_RATE_HZ};
    std::vector<int16_t> converted_;
};

// The timer's ports pass every write on to the timer and then to the
// recorder of the run in progress.
Recorder* timer_recorder = nullptr;
// A port writer receives just a port and a value, so the recorder and the timer's own writer have
// to be reached through globals. That allows one TimerWatch at a time.
pc::PortWriter timer_writer = nullptr;

void write_timer_port(uint16_t port, uint8_t value) {
    // The timer takes the write first, so that observe_timer reads the divisor as it stands after
    // it.
    timer_writer(port, value);
    timer_recorder->observe_timer();
}

// Puts write_timer_port in front of the timer's own writer for the run, and
// the timer's own writer back after it.
class TimerWatch {
public:
    // Copies the device entry that owns the channel 0 port at this moment, so the timer must
    // already have claimed its ports.
    explicit TimerWatch(Recorder& recorder)
        : timer_(pc::detail::port_devices[pc::detail::port_owner[pc::PIT_CHANNEL_0_PORT]]) {
        // Both globals are set before the ports are claimed, since write_timer_port uses them
        // without a check.
        timer_recorder = &recorder;
        timer_writer = timer_.writer;
        claim(write_timer_port);
    }
    ~TimerWatch() {
        // The timer's writer goes back before the recorder is cleared, so no write can meet a null
        // recorder.
        claim(timer_.writer);
        timer_recorder = nullptr;
    }
    // A copy would give the ports back when destroyed, while the first watch was still in use.
    TimerWatch(const TimerWatch&) = delete;
    TimerWatch& operator=(const TimerWatch&) = delete;

private:
    // Reader, access time and change time are handed back as they were, so the writer is all that
    // differs.
    void claim(pc::PortWriter writer) const {
        pc::claim_ports(pc::PIT_CHANNEL_0_PORT, pc::PIT_MODE_PORT, timer_.reader, writer,
                        timer_.access_ns, timer_.change_time);
    }
    pc::detail::PortDevice timer_;
};

void write_text_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

CaptureResult run_capture(const CaptureOptions& options) {
    CaptureResult result;
    Recorder recorder{options, result};
    recorder.requested_times = options.frame_times_ns;
    // Sorts the recorder's own copy, because the options are const and times may be given in any
    // order.
    std::sort(recorder.requested_times.begin(), recorder.requested_times.end());
    std::ofstream frame_hashes;
    if (!options.frame_hashes.empty()) {
        frame_hashes.open(options.frame_hashes);
        recorder.frame_hashes = &frame_hashes;
    }

    wav::WavWriter wav;
    const bool writing_sound = options.write_sound && !options.output_directory.empty();
    if (writing_sound) wav.open((options.output_directory / "sound.wav").string(), WAV_RATE_HZ);

    CaptureConsole console(options.keys);
    CaptureDisplay display(recorder);
    CaptureSpeaker speaker(recorder, writing_sound ? &wav : nullptr);
    pc::power_on(console, display, speaker);
    try {
        // Lives inside the try block, so the timer's ports are restored before a handler runs,
        // whichever way the demo ends.
        const TimerWatch watch(recorder);
        // A plain return leaves the ending at its default, program_ended.
        shell::run_demo();
    } catch (const pc::dos::ProgramEnded&) {
        result.ending = CaptureResult::Ending::program_ended;
    } catch (const pc::HostStop&) {
        result.ending = CaptureResult::Ending::host_stopped;
    } catch (const TimeLimitReached&) {
        result.ending = CaptureResult::Ending::time_limit;
    }
    pc::gf1_flush_output();
    result.end_time_ns = pc::now_ns();
    result.frames = pc::vga_frame_count();
    result.console_text = console.text;
    if (writing_sound) wav.close();
    if (!options.output_directory.empty()) {
        write_text_file(options.output_directory / "timeline.txt", format_timeline(result));
        write_text_file(options.output_directory / "text_screen.txt", text_screen_utf8(result));
    }
    return result;
}

std::string text_screen_utf8(const CaptureResult& result) {
    std::string text = host::cp437_to_utf8(result.console_text);
    // Erasing the carriage return moves the newline to position at, so the search goes on from
    // there.
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        text.erase(at, 1);
    }
    return text;
}

std::string format_timeline(const CaptureResult& result) {
    std::string text;
    char line[96];
    for (const TimelineEvent& event : result.timeline) {
        const char* kind = "";
        switch (event.kind) {
            case TimelineEvent::Kind::cue: kind = "cue"; break;
            case TimelineEvent::Kind::timer_divisor: kind = "timer-divisor"; break;
            case TimelineEvent::Kind::graphics_mode: kind = "graphics-mode"; break;
            case TimelineEvent::Kind::text_mode: kind = "text-mode"; break;
            case TimelineEvent::Kind::frame_saved: kind = "frame-saved"; break;
        }
        // The kind column is 13 wide, the length of timer-divisor and graphics-mode. A divisor of
        // 65536 at 1.5 s gives 1.5000, timer-divisor and 65536, with the time right-aligned in ten
        // columns.
        std::snprintf(line, sizeof line, "%10.4f %-13s %u\n",
                      static_cast<double>(event.time_ns) / 1e9, kind, event.value);
        text += line;
    }
    // The closing line comes from the result's totals and not from an event, so even an empty
    // timeline gives one line.
    std::snprintf(line, sizeof line, "%10.4f %-13s %llu frames\n",
                  static_cast<double>(result.end_time_ns) / 1e9, "end",
                  static_cast<unsigned long long>(result.frames));
    text += line;
    return text;
}

}  // namespace capture
