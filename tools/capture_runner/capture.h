// Plays the whole presentation headless in virtual time, with scripted keys at
// the prompt, and records what a viewer would see and hear: the card's sound
// as WAV, chosen frames as PNG, a timeline of cue, timer and video-mode
// changes and the text screen at the end.
// The capture runner's `main` and the end-to-end tests both use it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace capture {

struct CaptureOptions {
    std::string keys = "5";                  // typed at the prompt, in order
    std::filesystem::path output_directory;  // where files go; empty: none written
    bool write_sound = true;                 // sound.wav
    std::vector<uint64_t> frame_times_ns;    // frames to save as PNG, by virtual time
    bool frames_at_cue_changes = true;       // also the first frame after each cue change
    uint64_t time_limit_ns = 0;              // stop the run here; 0: no limit
    // A line for every composed frame: frame number, virtual time in ns and
    // the picture's hash (frame_hash.h); empty: none written.
    std::filesystem::path frame_hashes;
};

struct TimelineEvent {
    enum class Kind : uint8_t { cue, timer_divisor, graphics_mode, text_mode, frame_saved };
    Kind kind;
    uint64_t time_ns;  // virtual time it was seen
    uint32_t value;    // the cue; the new divisor; the frame number of a saved frame
};

struct CaptureResult {
    enum class Ending : uint8_t { program_ended, host_stopped, time_limit };
    Ending ending = Ending::program_ended;
    uint64_t end_time_ns = 0;
    uint64_t frames = 0;           // vertical retraces over the run
    uint64_t sound_frames = 0;     // stereo samples the card produced
    int64_t peak_amplitude = 0;    // largest |sample| the card produced
    std::string console_text;      // what the text screen shows at the end (code page 437)
    std::vector<TimelineEvent> timeline;
};

// Powers the PC on, runs the program to its end (or the time limit) in the
// current directory, and writes the requested files (in the output
// directory: sound.wav, the frames, timeline.txt and text_screen.txt).
CaptureResult run_capture(const CaptureOptions& options);

// The timeline as text, one event a line: seconds, kind, value.
std::string format_timeline(const CaptureResult& result);

// What the text screen shows at the end, as UTF-8 with one newline per line.
std::string text_screen_utf8(const CaptureResult& result);

}  // namespace capture
