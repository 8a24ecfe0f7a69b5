// The three ways the emulated PC reaches the real computer. The host (or a
// scripted host in tests) implements them; nothing else in the PC knows it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pc {

// A key as the BIOS keyboard service returns it.
struct KeyStroke {
    uint8_t character = 0;  // ASCII code; 0 (or E0h) for an extended key
    uint8_t scan_code = 0;
    friend bool operator==(KeyStroke, KeyStroke) = default;
};

// The DOS console and the keyboard.
class Console {
public:
    virtual ~Console() = default;
    // Text the program prints through DOS, in code page 437.
    virtual void write_text(std::string_view cp437) = 0;
    // Text mode 03h was set: the screen is cleared.
    virtual void clear_text_screen() = 0;
    // Blocks until a key is pressed; nullopt when the input has ended.
    virtual std::optional<KeyStroke> wait_key() = 0;
};

// One displayed picture as the VGA composed it at the start of a retrace.
struct Frame {
    uint16_t width = 0;   // 320
    uint16_t height = 0;  // 200 or 400
    std::span<const uint8_t> rgb;  // width*height pixels of red, green, blue
    uint64_t frame_number = 0;     // frames since power-on
    uint64_t time_ns = 0;          // virtual time of the retrace start
};

// The screen while a graphics mode is set.
class Display {
public:
    virtual ~Display() = default;
    // A graphics mode was set (the first one opens the picture).
    virtual void graphics_mode_set() = 0;
    // Text mode returned: the picture is put away.
    virtual void text_mode_set() = 0;
    // Whether composed frames are wanted at all; when not, the VGA does no
    // composition work.
    virtual bool wants_frames() const = 0;
    virtual void show_frame(const Frame& frame) = 0;
};

// The sound card's output.
class Speaker {
public:
    virtual ~Speaker() = default;
    // Stereo 16-bit samples, left then right, at rate_hz; called in virtual
    // time order. A real speaker paces the run here.
    virtual void play(std::span<const int16_t> interleaved_stereo, uint32_t rate_hz) = 0;
};

// The host ended the run (end of input, a closed window, a signal): unwinds to
// `main` or the test harness, which restore the host and exit with the status.
struct HostStop {
    int exit_status = 0;
    std::string message;  // one line for stderr, or empty
};

}  // namespace pc
