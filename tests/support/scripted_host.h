// A scripted host for tests: keys given in advance, everything the program
// shows or sounds kept for inspection.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "pc/host_interfaces.h"

namespace testing_host {

class ScriptedConsole final : public pc::Console {
public:
    void write_text(std::string_view cp437) override { screen_text.append(cp437); }
    void clear_text_screen() override {
        screen_text.clear();
        ++clear_count;
    }
    std::optional<pc::KeyStroke> wait_key() override {
        if (keys.empty()) return std::nullopt;
        const pc::KeyStroke key = keys.front();
        keys.pop_front();
        return key;
    }
    // Queues the characters of `text` as plain keys.
    void type(std::string_view text);

    std::deque<pc::KeyStroke> keys;
    std::string screen_text;  // code page 437 bytes since the last clear
    int clear_count = 0;
};

class RecordingDisplay final : public pc::Display {
public:
    void graphics_mode_set() override { ++graphics_mode_sets; }
    void text_mode_set() override { ++text_mode_sets; }
    bool wants_frames() const override { return keep_frames || count_frames; }
    void show_frame(const pc::Frame& frame) override;

    bool keep_frames = false;   // keep every frame's pixels
    bool count_frames = false;  // compose frames, keep only the last
    int graphics_mode_sets = 0;
    int text_mode_sets = 0;
    uint64_t frames_shown = 0;
    struct KeptFrame {
        uint16_t width, height;
        uint64_t frame_number, time_ns;
        std::vector<uint8_t> rgb;
    };
    std::vector<KeptFrame> frames;
    KeptFrame last_frame{};
};

class RecordingSpeaker final : public pc::Speaker {
public:
    void play(std::span<const int16_t> interleaved_stereo, uint32_t rate_hz) override {
        if (keep_samples) samples.insert(samples.end(), interleaved_stereo.begin(), interleaved_stereo.end());
        sample_frames += interleaved_stereo.size() / 2;
        last_rate_hz = rate_hz;
    }
    bool keep_samples = false;
    std::vector<int16_t> samples;
    uint64_t sample_frames = 0;
    uint32_t last_rate_hz = 0;
};

// The three together, powered on.
struct ScriptedPc {
    ScriptedPc();
    ScriptedConsole console;
    RecordingDisplay display;
    RecordingSpeaker speaker;
};

}  // namespace testing_host
