// The frame clock and the composition of the visible picture. Every frame is
// 800 x 449 dots of the 25.175 MHz clock; dot d of the run begins at
// d * 10^9 / 25175000 ns, so every deadline comes from an exact count.
#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>

#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/ports.h"
#include "pc/vga_units.h"
#include "pc/video_memory.h"

namespace pc::vga {
namespace {

constexpr uint64_t NS_PER_SECOND = 1'000'000'000;
// One dot lasts DOT_NS_NUMERATOR / DOT_NS_DENOMINATOR ns (40000/1007).
constexpr uint64_t DOT_GCD = std::gcd(NS_PER_SECOND, VGA_DOT_CLOCK_HZ);
constexpr uint64_t DOT_NS_NUMERATOR = NS_PER_SECOND / DOT_GCD;
constexpr uint64_t DOT_NS_DENOMINATOR = VGA_DOT_CLOCK_HZ / DOT_GCD;
constexpr uint32_t RETRACE_START_DOT = VGA_RETRACE_START_LINE * VGA_DOTS_PER_LINE;
constexpr uint32_t RETRACE_END_DOT = VGA_RETRACE_END_LINE * VGA_DOTS_PER_LINE;

constexpr uint32_t PIXELS_PER_FETCH_256 = 4;  // one byte of each plane
constexpr uint32_t PIXELS_PER_FETCH_16 = 8;   // one bit of each plane per pixel
constexpr uint32_t RGB_BYTES = 3;

uint64_t frames_started = 0;
uint16_t latched_start_address = 0;
// One byte more than the largest picture: a pixel is stored as four bytes,
// the next pixel overwriting the fourth.
std::array<uint8_t, VGA_FRAME_WIDTH * VGA_FRAME_MAX_HEIGHT * RGB_BYTES + 1> frame_pixels{};

// The dot under way at an instant. The first months of virtual time fit the
// product in 64 bits, which keeps the retrace polls cheap.
uint64_t dot_at(uint64_t time_ns) {
    constexpr uint64_t FAST_LIMIT_NS = UINT64_MAX / DOT_NS_DENOMINATOR;
    if (time_ns <= FAST_LIMIT_NS) [[likely]] {
        return time_ns * DOT_NS_DENOMINATOR / DOT_NS_NUMERATOR;
    }
    return static_cast<uint64_t>(static_cast<unsigned __int128>(time_ns) * DOT_NS_DENOMINATOR /
                                 DOT_NS_NUMERATOR);
}

// The first nanosecond at which dot_at reaches the dot.
uint64_t start_of_dot(uint64_t dot) {
    const unsigned __int128 scaled = static_cast<unsigned __int128>(dot) * DOT_NS_NUMERATOR;
    return static_cast<uint64_t>((scaled + DOT_NS_DENOMINATOR - 1) / DOT_NS_DENOMINATOR);
}

uint8_t read_input_status_port(uint16_t) {
    reset_attribute_flip_flop();
    const uint64_t dot = dot_at(now_ns());
    const uint32_t in_frame = static_cast<uint32_t>(dot % VGA_DOTS_PER_FRAME);
    uint8_t status = 0;
    if (in_frame >= RETRACE_START_DOT && in_frame < RETRACE_END_DOT) {
        status |= INPUT_STATUS_VERTICAL_RETRACE;
    }
    if (in_frame / VGA_DOTS_PER_LINE >= VGA_DISPLAYED_LINES ||
        in_frame % VGA_DOTS_PER_LINE >= VGA_DISPLAYED_DOTS) {
        status |= INPUT_STATUS_DISPLAY_DISABLED;
    }
    return status;
}

void write_input_status_port(uint16_t, uint8_t) {}

// The retrace bit changes at the start and the end of each retrace; the
// display-disabled bit changes on every line, so it allows no look-ahead.
uint64_t input_status_change_time(uint16_t, uint8_t mask) {
    const uint64_t now = now_ns();
    if (mask & ~INPUT_STATUS_VERTICAL_RETRACE) return now;
    const uint64_t dot = dot_at(now);
    const uint64_t frame_first_dot = dot - dot % VGA_DOTS_PER_FRAME;
    for (const uint64_t edge : {frame_first_dot + RETRACE_START_DOT, frame_first_dot + RETRACE_END_DOT,
                                frame_first_dot + VGA_DOTS_PER_FRAME + RETRACE_START_DOT}) {
        if (edge > dot) return start_of_dot(edge);
    }
    return now;
}

uint8_t to_8_bit(uint8_t component) { return static_cast<uint8_t>((component * 255u + 31u) / 63u); }

std::array<uint8_t, RGB_BYTES> rgb_of(uint8_t dac_index) {
    const DacColour colour = dac_colour(dac_index);
    return {to_8_bit(colour.red), to_8_bit(colour.green), to_8_bit(colour.blue)};
}

// How the CRT controller turns its address counter into a plane address:
// double-word mode shifts it up two bits (its top bits into bits 1-0), word
// mode one bit (bit 15 or 13 into bit 0), byte mode takes it as it is.
struct ScanAddressing {
    uint32_t shift = 0;       // 0, 1 or 2
    uint32_t wrap_shift = 0;  // the counter bits that come round into the low bits
    uint32_t wrap_mask = 0;

    static ScanAddressing current() {
        if (crtc_register(CRTC_UNDERLINE_LOCATION) & UNDERLINE_DOUBLE_WORD) return {2, 14, 3};
        const uint8_t mode_control = crtc_register(CRTC_MODE_CONTROL);
        if (mode_control & MODE_CONTROL_BYTE_MODE) return {0, 0, 0};
        return {1, (mode_control & MODE_CONTROL_ADDRESS_WRAP) ? 15u : 13u, 1};
    }
    uint16_t address(uint32_t ma) const {
        ma &= 0xFFFF;
        return static_cast<uint16_t>(ma << shift | ((ma >> wrap_shift) & wrap_mask));
    }
};

void put_pixel(uint8_t*& out, uint32_t rgb) {
    std::memcpy(out, &rgb, sizeof rgb);
    out += RGB_BYTES;
}

uint32_t packed_rgb(uint8_t dac_index) {
    const auto c = rgb_of(dac_index);
    return static_cast<uint32_t>(c[0]) | static_cast<uint32_t>(c[1]) << 8 |
           static_cast<uint32_t>(c[2]) << 16;
}

// The DAC colour a 16-colour pixel value shows: through the colour plane
// enable, the attribute palette and the colour select.
uint8_t attribute_colour(uint8_t value) {
    const uint8_t enabled = value & attribute_register(AC_COLOR_PLANE_ENABLE) & 0x0F;
    const uint8_t palette = attribute_register(static_cast<uint8_t>(AC_PALETTE_0 + enabled));
    const uint8_t select = attribute_register(AC_COLOR_SELECT);
    uint8_t colour = static_cast<uint8_t>((palette & 0x3F) | (select & 0x0C) << 4);
    if (attribute_register(AC_MODE_CONTROL) & AC_MODE_PALETTE_BITS_5_4) {
        colour = static_cast<uint8_t>((colour & 0xCF) | (select & 0x03) << 4);
    }
    return colour;
}

void on_retrace_start();

void schedule_next_retrace() {
    schedule_event(EventSlot::vga_frame, vga_retrace_start_ns(frames_started), on_retrace_start);
}

void on_retrace_start() {
    const uint64_t retrace_ns = vga_retrace_start_ns(frames_started);
    if (display().wants_frames()) {
        Frame frame = compose_vga_frame();
        if (frame.width != 0) {
            frame.time_ns = retrace_ns;
            display().show_frame(frame);
        }
    }
    latched_start_address = crtc_start_address();
    ++frames_started;
    schedule_next_retrace();
}

}  // namespace

void reset_frame_clock() {
    frames_started = 0;
    latched_start_address = 0;
    claim_ports(INPUT_STATUS_1, INPUT_STATUS_1, read_input_status_port, write_input_status_port,
                profile::LOCAL_BUS_PORT_ACCESS_NS, input_status_change_time);
    schedule_next_retrace();
}

}  // namespace pc::vga

namespace pc {

uint64_t vga_retrace_start_ns(uint64_t frame) {
    return vga::start_of_dot(frame * VGA_DOTS_PER_FRAME + vga::RETRACE_START_DOT);
}

bool vga_in_vertical_retrace(uint64_t time_ns) {
    const uint64_t in_frame = vga::dot_at(time_ns) % VGA_DOTS_PER_FRAME;
    return in_frame >= vga::RETRACE_START_DOT && in_frame < vga::RETRACE_END_DOT;
}

uint64_t vga_frame_count() { return vga::frames_started; }
uint16_t vga_latched_start_address() { return vga::latched_start_address; }

Frame compose_vga_frame() {
    using namespace vga;
    if (!(graphics_register(GC_MISCELLANEOUS) & MISC_GRAPHICS)) return Frame{};

    const uint8_t max_scan_line = crtc_register(CRTC_MAX_SCAN_LINE);
    const uint32_t lines_per_row = ((max_scan_line & MAX_SCAN_LINE_COUNT_MASK) + 1u) *
                                   ((max_scan_line & MAX_SCAN_LINE_DOUBLE_SCAN) ? 2u : 1u);
    const uint32_t rows = VGA_DISPLAYED_LINES / lines_per_row;
    const uint32_t row_step = crtc_register(CRTC_OFFSET) * 2u;
    const bool eight_bit = (graphics_register(GC_GRAPHICS_MODE) & GRAPHICS_MODE_SHIFT_256) != 0;
    const uint32_t pixels_per_fetch = eight_bit ? PIXELS_PER_FETCH_256 : PIXELS_PER_FETCH_16;
    const uint32_t fetches = std::min<uint32_t>(crtc_register(CRTC_HORIZONTAL_DISPLAY_END) + 1u,
                                                VGA_FRAME_WIDTH / pixels_per_fetch);
    const uint32_t width = fetches * pixels_per_fetch;
    const uint8_t pel_mask = dac_pel_mask();
    const auto& planes = detail::vga_planes;

    const ScanAddressing scan = ScanAddressing::current();
    uint8_t* out = frame_pixels.data();
    if (eight_bit) {
        std::array<uint32_t, DAC_COLOURS> rgb;
        for (uint32_t i = 0; i < DAC_COLOURS; ++i)
            rgb[i] = packed_rgb(static_cast<uint8_t>(i & pel_mask));
        for (uint32_t row = 0; row < rows; ++row) {
            const uint32_t row_ma = latched_start_address + row * row_step;
            for (uint32_t fetch = 0; fetch < fetches; ++fetch) {
                const uint16_t address = scan.address(row_ma + fetch);
                put_pixel(out, rgb[planes[0][address]]);
                put_pixel(out, rgb[planes[1][address]]);
                put_pixel(out, rgb[planes[2][address]]);
                put_pixel(out, rgb[planes[3][address]]);
            }
        }
    } else {
        std::array<uint32_t, 16> rgb;
        for (uint8_t value = 0; value < 16; ++value) {
            rgb[value] = packed_rgb(attribute_colour(value) & pel_mask);
        }
        for (uint32_t row = 0; row < rows; ++row) {
            const uint32_t row_ma = latched_start_address + row * row_step;
            for (uint32_t fetch = 0; fetch < fetches; ++fetch) {
                const uint16_t address = scan.address(row_ma + fetch);
                const uint32_t bits0 = planes[0][address], bits1 = planes[1][address],
                               bits2 = planes[2][address], bits3 = planes[3][address];
                for (int bit = 7; bit >= 0; --bit) {
                    const uint32_t value = ((bits0 >> bit) & 1) | ((bits1 >> bit) & 1) << 1 |
                                           ((bits2 >> bit) & 1) << 2 | ((bits3 >> bit) & 1) << 3;
                    put_pixel(out, rgb[value]);
                }
            }
        }
    }
    Frame frame;
    frame.width = static_cast<uint16_t>(width);
    frame.height = static_cast<uint16_t>(rows);
    frame.rgb = std::span<const uint8_t>(frame_pixels.data(), width * rows * RGB_BYTES);
    frame.frame_number = frames_started;
    frame.time_ns = now_ns();
    return frame;
}

}  // namespace pc
