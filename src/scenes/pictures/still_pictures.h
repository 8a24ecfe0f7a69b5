// The two full-screen pictures between the dot scene and the particle scene,
// shown in mode 13h from the data file's two picture chunks.
#pragma once

#include <array>
#include <cstdint>

#include "shell/video_toolkit.h"
#include "shell/work_buffers.h"

namespace scenes {

constexpr uint16_t PICTURE_PIXEL_BYTES = 64000;  // 320x200, one colour index a pixel
constexpr uint16_t PICTURE_READ_BYTES = 16000;   // the pixels come in four reads of this

// One picture as the data file carries it. Pixel i is column i mod 320 of row
// i div 320, rows from the top: the layout of the mode 13h screen.
struct PictureChunk {
    shell::Palette palette;
    std::array<uint8_t, PICTURE_PIXEL_BYTES> pixels;
};
static_assert(sizeof(PictureChunk) == 768 + 64000);

// The palette of the picture being shown and the target of its fade-in: the
// start of `big_buffer_1`.
inline shell::Palette& picture_palette_buffer =
    *reinterpret_cast<shell::Palette*>(shell::big_buffer_1.data());
// The pixels of the picture being shown: the start of `big_buffer_2`.
inline std::array<uint8_t, PICTURE_PIXEL_BYTES>& picture_pixel_buffer =
    *reinterpret_cast<std::array<uint8_t, PICTURE_PIXEL_BYTES>*>(shell::big_buffer_2.data());
static_assert(sizeof(shell::Palette) <= shell::BIG_BUFFER_BYTES);
static_assert(PICTURE_PIXEL_BYTES <= shell::BIG_BUFFER_BYTES);

// Called by the sequence right after the dot scene, in mode 13h: reads the
// first picture chunk, turns the screen white and fades the picture in from
// white. Waits for no cue; returns with the picture on screen.
void show_first_picture();

// Called by the sequence after the first picture: reads the second palette at
// once and its pixels on cue 10, shows the picture with the white fade-in on
// cue 11, flashes and fades it to black on cue 13. Returns with every colour
// black and video memory cleared.
void show_second_picture();

}  // namespace scenes
