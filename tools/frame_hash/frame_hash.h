// One number for the picture a frame shows, so that a frame seen on a screen
// can be found among the frames the capture runner composed. The picture is
// taken as the monitor shows it, 320 x 400 (a 200-row frame has each row
// twice), and hashed with 64-bit FNV-1a over red, green and blue of every
// pixel, rows from the top.
#pragma once

#include <cstdint>

namespace frame_hash {

constexpr int PICTURE_WIDTH = 320;
constexpr int PICTURE_HEIGHT = 400;

// `pixel_at(x, y)` gives the pixel at column x and row y of the 320 x 400
// picture as 0xRRGGBB.
template <typename PixelAt>
uint64_t hash_picture(PixelAt pixel_at) {
    constexpr uint64_t FNV_OFFSET_BASIS = 0xcbf29ce484222325;
    constexpr uint64_t FNV_PRIME = 0x100000001b3;
    uint64_t hash = FNV_OFFSET_BASIS;
    for (int y = 0; y < PICTURE_HEIGHT; ++y) {
        for (int x = 0; x < PICTURE_WIDTH; ++x) {
            const uint32_t rgb = pixel_at(x, y);
            for (const int shift : {16, 8, 0}) {
                hash ^= (rgb >> shift) & 0xff;
                hash *= FNV_PRIME;
            }
        }
    }
    return hash;
}

}  // namespace frame_hash
