// The Logo: shown fading in at the start of the run and again at its end.
#pragma once

#include <array>
#include <cstdint>

namespace data {

constexpr uint16_t LOGO_WIDTH = 171;
constexpr uint16_t LOGO_HEIGHT = 76;
// Mode 13h column and row of the top-left pixel: offset 50 * 320 + 75.
constexpr uint16_t LOGO_LEFT = 75;
constexpr uint16_t LOGO_TOP = 50;

// A 768-byte palette (the program's Palette type), then the rows from the top,
// each from left to right. Background colour 0, picture in colours 128..169, no
// palette component above 60.
struct LogoImage {
    std::array<uint8_t, 768> palette;
    std::array<uint8_t, LOGO_WIDTH * LOGO_HEIGHT> pixels;
};
static_assert(sizeof(LogoImage) == 768 + 171 * 76);

extern const LogoImage LOGO_IMAGE;

}  // namespace data
