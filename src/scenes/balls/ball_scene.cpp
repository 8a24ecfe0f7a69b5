/*
 * Animates a chain of filled discs: each pass draws one image in system memory and copies it into
 * a single plane, so the other three planes still show older images. The palette block and the
 * plane mask change in step from pass to pass. The outline table is built once and must last
 * through the loop, which is why a frame clears the plane-0 image alone. The loop ends on a cue or
 * at a frame limit.
 */
#include "scenes/balls/ball_scene.h"

#include <algorithm>
#include <cstring>

#include "data/ball_tables.h"
#include "pc/ports.h"
#include "pc/vga.h"
#include "pc/video_memory.h"
#include "shell/music_cue.h"
#include "shell/video_toolkit.h"

namespace scenes {
namespace {

constexpr uint8_t CUE_BALLS_END = 19;
constexpr uint16_t LAST_FRAME = 6070;          // frames the scene shows without cue 19
constexpr uint16_t SLIDE_IN_LAST_FRAME = 199;  // the start address moves up to here
constexpr uint16_t FADE_FIRST_FRAME = 6000;    // the brightness rises from here
constexpr uint16_t HIDDEN_START_ADDRESS = BITPLANE_BYTES;
constexpr uint8_t TOP_COMPONENT = 63;

// Per-disc steps and per-frame advances of the four phases, in wave entries.
constexpr uint16_t DISC_STEP_X1 = 16, DISC_STEP_X2 = 8, DISC_STEP_Y1 = 24, DISC_STEP_Y2 = 16;
constexpr uint16_t FRAME_STEP_X1 = 3, FRAME_STEP_X2 = 2, FRAME_STEP_Y1 = 1, FRAME_STEP_Y2 = 2;
constexpr uint16_t WAVE_BYTES = 2 * data::BALL_WAVE_ENTRIES;

// The DAC colours the 16 pixel values of mode 0Dh show: 0..7 and 16..23.
constexpr uint8_t LOW_COLOURS_FIRST = 0, HIGH_COLOURS_FIRST = 16;
constexpr uint16_t HALF_BLOCK_BYTES = data::TRAIL_PALETTE_COLOURS / 2 * 3;

uint8_t* outline_table_bytes() { return shell::scene_work_area.data() + BALL_OUTLINE_TABLE_OFFSET; }

// `phase` is a byte offset, so half of it is the entry; the modulo wraps the later discs. Phase
// 180 with 24 x 44 = 1056 entries on gives 1146, which is entry 66 of 360.
int16_t wave_entry(const std::array<int16_t, data::BALL_WAVE_ENTRIES>& wave, uint16_t phase,
                   uint16_t entries_on) {
    return wave[(phase / 2 + entries_on) % data::BALL_WAVE_ENTRIES];
}

// One subtraction is enough for a phase below 720 and these small steps: 718 plus 3 entries is
// 724, which wraps to 4.
uint16_t advanced(uint16_t phase, uint16_t entries) {
    auto next = static_cast<uint16_t>(phase + 2 * entries);
    if (next >= WAVE_BYTES) next = static_cast<uint16_t>(next - WAVE_BYTES);
    return next;
}

// The DAC moves to the next colour after three components, so one index write serves the half
// block. The sum is an int and cannot wrap before the cap: 40 + 30 goes out as 63.
void send_trail_colours(const data::TrailPalette& block, uint16_t first_byte, uint8_t colour) {
    pc::outb(pc::DAC_WRITE_INDEX, colour);
    for (uint16_t i = first_byte; i < first_byte + HALF_BLOCK_BYTES; ++i) {
        pc::outb(pc::DAC_DATA, static_cast<uint8_t>(std::min(block[i] + ball_brightness,
                                                             int{TOP_COMPONENT})));
    }
}

}  // namespace

BallOutlineEntry ball_outline_entry(uint16_t column) {
    BallOutlineEntry entry{};
    std::memcpy(&entry, outline_table_bytes() + sizeof(entry) * (column % BALL_SIZE), sizeof(entry));
    return entry;
}

void build_ball_outline() {
    // Also clears the memory the table lives in, so it must come before the entries are written.
    std::fill(plane_images.begin(), plane_images.end(), uint8_t{0});
    for (uint16_t c = 0; c < BALL_SIZE; ++c) {
        // The right half mirrors the left: column 32 reads profile entry 31, column 63 entry 0. A
        // top row of 10 puts marks in rows 10 and 54, and the downward fill then sets rows 10 to
        // 53.
        const uint8_t top_row = data::BALL_PROFILE[c < BALL_SIZE / 2 ? c : BALL_SIZE - 1 - c];
        const BallOutlineEntry entry{static_cast<uint16_t>(BITPLANE_ROW_BYTES * top_row),
                                     static_cast<uint16_t>(BITPLANE_ROW_BYTES * (BALL_SIZE - top_row))};
        std::memcpy(outline_table_bytes() + sizeof(entry) * c, &entry, sizeof(entry));
    }
}

void compute_ball_positions() {
    for (uint16_t j = 0; j < BALL_COUNT; ++j) {
        const int x = wave_entry(data::BALL_X_WAVE, ball_phase_x1, DISC_STEP_X1 * j) +
                      wave_entry(data::BALL_X_WAVE, ball_phase_x2, DISC_STEP_X2 * j);
        const int y = wave_entry(data::BALL_Y_WAVE, ball_phase_y1, DISC_STEP_Y1 * j) +
                      wave_entry(data::BALL_Y_WAVE, ball_phase_y2, DISC_STEP_Y2 * j);
        ball_positions[j] = static_cast<uint16_t>(x + shell::SCREEN_WIDTH * y);
    }
    ball_phase_x1 = advanced(ball_phase_x1, FRAME_STEP_X1);
    ball_phase_x2 = advanced(ball_phase_x2, FRAME_STEP_X2);
    ball_phase_y1 = advanced(ball_phase_y1, FRAME_STEP_Y1);
    ball_phase_y2 = advanced(ball_phase_y2, FRAME_STEP_Y2);
}

void xor_ball_outline(uint16_t byte_offset, uint8_t bit_index) {
    uint8_t* image = plane_0_image.data();
    auto mask = static_cast<uint8_t>(0x80 >> (bit_index & 7));
    uint32_t offset = byte_offset;
    for (uint16_t c = 0; c < BALL_SIZE; ++c) {
        const BallOutlineEntry entry = ball_outline_entry(c);
        // The chain's paths keep every disc inside the image; a mark that
        // would fall outside it is dropped.
        for (const uint32_t at : {offset + entry.top_mark, offset + entry.bottom_mark}) {
            if (at < BITPLANE_BYTES) image[at] ^= mask;
        }
        if (mask == 0x01) {
            mask = 0x80;
            ++offset;
        } else {
            mask = static_cast<uint8_t>(mask >> 1);
        }
    }
}

void draw_ball_image() {
    std::fill(plane_0_image.begin(), plane_0_image.end(), uint8_t{0});
    compute_ball_positions();
    for (const uint16_t position : ball_positions) {
        // A row is 320 / 8 = 40 bytes, so the pixel number splits directly: x 10, y 2 is 650,
        // hence byte 81, bit 2.
        xor_ball_outline(static_cast<uint16_t>(position / 8), static_cast<uint8_t>(position % 8));
    }
    xor_fill_image(plane_0_image);
}

void run_ball_scene() {
    build_ball_outline();
    shell::set_display_start(HIDDEN_START_ADDRESS);
    for (;;) {
        draw_ball_image();
        shell::set_display_start(ball_scroll_start);
        // Frames 0 to 199 take 200 steps of 40, from 8000 to exactly 0; the image enters at the
        // top edge, lowest row first.
        if (ball_frame <= SLIDE_IN_LAST_FRAME) ball_scroll_start -= BITPLANE_ROW_BYTES;
        // Frame 6000 sends brightness 1 and frame 6062 sends 63, which takes every component to
        // the cap.
        if (ball_frame >= FADE_FIRST_FRAME) ++ball_brightness;
        if (shell::read_sync() == CUE_BALLS_END) return;
        ++ball_frame;
        shell::wait_vertical_retrace();

        const data::TrailPalette& block = data::TRAIL_PALETTES[trail_palette_counter % 4];
        ++trail_palette_counter;
        send_trail_colours(block, 0, LOW_COLOURS_FIRST);
        send_trail_colours(block, HALF_BLOCK_BYTES, HIGH_COLOURS_FIRST);

        pc::outw(pc::SEQ_INDEX, static_cast<uint16_t>(trail_plane_mask << 8 | pc::SEQ_MAP_MASK));
        // Both nibbles hold the same pattern, so the byte rotation runs the low four bits through
        // 8, 4, 2, 1: planes 3 down to 0.
        trail_plane_mask = static_cast<uint8_t>(trail_plane_mask >> 1 | trail_plane_mask << 7);
        pc::copy_to_video_32(0, plane_0_image);
        if (ball_frame == LAST_FRAME) return;
    }
}

}  // namespace scenes
