#include "scenes/pictures/still_pictures.h"

#include <span>

#include "pc/ports.h"
#include "pc/vga.h"
#include "pc/video_memory.h"
#include "shell/data_file.h"
#include "shell/music_cue.h"
#include "shell/palette_effects.h"

namespace scenes {
namespace {

constexpr uint8_t WHITE_COMPONENT = 63;
constexpr uint8_t SECOND_PICTURE_LOAD_CUE = 10;
constexpr uint8_t SECOND_PICTURE_SHOW_CUE = 11;
constexpr uint8_t SECOND_PICTURE_END_CUE = 13;

// Every colour (63, 63, 63) in one burst, interrupts left enabled.
void set_all_colours_white() {
    pc::outb(pc::DAC_WRITE_INDEX, 0);
    for (uint16_t i = 0; i < shell::PALETTE_BYTES; ++i) pc::outb(pc::DAC_DATA, WHITE_COMPONENT);
}

void read_picture_pixels() {
    for (uint16_t offset = 0; offset < PICTURE_PIXEL_BYTES; offset += PICTURE_READ_BYTES) {
        shell::read_data_file(picture_pixel_buffer.data() + offset, PICTURE_READ_BYTES);
    }
}

// One pass of 32-bit stores from A000:0000; the screen is all white meanwhile,
// so the drawing is not seen.
void copy_picture_to_screen() {
    pc::copy_to_video_32(0, std::span<const uint8_t>(picture_pixel_buffer));
}

}  // namespace

void show_first_picture() {
    shell::read_data_file(picture_palette_buffer.data(), shell::PALETTE_BYTES);
    shell::wait_vertical_retrace();
    set_all_colours_white();
    read_picture_pixels();
    copy_picture_to_screen();
    shell::fade_down_to_palette(picture_palette_buffer);
}

void show_second_picture() {
    // The first picture's colours are in the DAC, so its palette in the buffer
    // is no longer needed.
    shell::read_data_file(picture_palette_buffer.data(), shell::PALETTE_BYTES);
    shell::wait_for_sync(SECOND_PICTURE_LOAD_CUE);
    read_picture_pixels();
    shell::wait_for_sync(SECOND_PICTURE_SHOW_CUE);
    shell::wait_vertical_retrace();
    set_all_colours_white();
    copy_picture_to_screen();
    shell::fade_down_to_palette(picture_palette_buffer);
    shell::wait_for_sync(SECOND_PICTURE_END_CUE);
    shell::flash_and_fade_to_black();
}

}  // namespace scenes
